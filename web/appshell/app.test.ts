// @vitest-environment happy-dom
import { watchToasts } from '../base/testing/toast-log';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryIndexedDb } from '../base/testing/memory-indexed-db';
import { runStoreRequest } from '../base/page-database';
import { saveSetting } from '../base/page-storage';
import { createProject, type ProjectDocument } from '../project/project-document';
import { loadBackupList, type BackupEntry } from './project-backups';
import type { Workspace, WorkspaceRevision } from './workspace';

const flows = vi.hoisted(() => ({ saveProject: vi.fn(), writeBackup: vi.fn() }));
vi.mock('./project-flows', async (original) => ({ ...(await original<object>()), saveProject: flows.saveProject }));
vi.mock('./project-backups', async (original) => ({ ...(await original<object>()), writeBackup: flows.writeBackup }));

const { App } = await import('./app');

function fakeWorkspace(): Workspace & { change(): void; setBusy(b: boolean): void } {
  let rev: WorkspaceRevision = { drawing: {}, stamp: 0 };
  let busy = false;
  return {
    root: document.createElement('div'),
    refresh: vi.fn(),
    importFile: vi.fn(),
    thumbnail: async () => null,
    history: () => ({ undo: [], redo: [] }),
    revision: () => rev,
    busy: () => busy,
    markDirty: vi.fn(),
    dispose: vi.fn(),
    change() {
      rev = { drawing: {}, stamp: rev.stamp + 1 };
    },
    setBusy(b: boolean) {
      busy = b;
    },
  };
}

function openApp(): { app: InstanceType<typeof App>; ws: ReturnType<typeof fakeWorkspace>; doc: ProjectDocument } {
  const app = new App(document.createElement('div'));
  const ws = fakeWorkspace();
  const doc = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 100, depthMm: 100 } });
  app.doc = doc;
  app.workspace = ws;
  app.backedRev = ws.revision();
  return { app, ws, doc };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const toasts = watchToasts();

beforeEach(() => {
  localStorage.clear();
  flows.saveProject.mockReset();
  flows.writeBackup.mockReset();
  flows.writeBackup.mockResolvedValue(undefined);
});
afterEach(() => document.body.replaceChildren());

describe('timed backups', () => {
  it('back up after the idle pause or the active interval, never without a change or during a drag', async () => {
    const { app, ws } = openApp();
    const t = performance.now();
    const cases: { name: string; change: boolean; idleMs: number; sinceBackupMs: number; busy?: boolean; writes: number }[] = [
      { name: 'no change', change: false, idleMs: 60_000, sinceBackupMs: 120_000, writes: 0 },
      { name: 'change, still working', change: true, idleMs: 2_000, sinceBackupMs: 30_000, writes: 0 },
      { name: 'change, 15 s pause', change: true, idleMs: 15_000, sinceBackupMs: 20_000, writes: 1 },
      { name: 'change, working for 60 s', change: true, idleMs: 100, sinceBackupMs: 60_000, writes: 1 },
      { name: 'change during a drag', change: true, idleMs: 30_000, sinceBackupMs: 90_000, busy: true, writes: 0 },
    ];
    for (const c of cases) {
      flows.writeBackup.mockClear();
      app.backedRev = ws.revision();
      if (c.change) ws.change();
      ws.setBusy(c.busy ?? false);
      app.lastInput = t - c.idleMs;
      app.lastBackup = t - c.sinceBackupMs;
      app.autosaveTick();
      await settle();
      expect(flows.writeBackup.mock.calls.length, c.name).toBe(c.writes);
    }
  });

  it('a failed backup shows one toast per run of failures and waits 60 s before the next timed try', async () => {
    const { app, ws } = openApp();
    // What the page database throws when the storage is full: no message of its own.
    flows.writeBackup.mockRejectedValue(new DOMException('', 'QuotaExceededError'));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    ws.change();
    app.lastInput = performance.now() - 20_000;
    app.autosaveTick();
    await settle();
    await settle();
    expect(toasts()).toEqual(['Automatische Sicherung klappt gerade nicht (Speicher voll). Bitte selbst speichern.']);
    expect(app.backupRetryAt).toBeGreaterThan(performance.now() + 59_000);
    app.autosaveTick();
    await settle();
    expect(flows.writeBackup).toHaveBeenCalledTimes(1);
    app.backupRetryAt = 1;
    await app.backup();
    expect(flows.writeBackup).toHaveBeenCalledTimes(2);
    expect(toasts()).toHaveLength(1);
    flows.writeBackup.mockResolvedValue(undefined);
    await app.backup();
    expect(app.backupRetryAt).toBe(0);
    expect(app.backedRev).toBe(ws.revision());
  });
});

describe('the backup before the interface restarts', () => {
  it('is written and awaited even with automatic backups off, after one already running, and only for unsaved work', async () => {
    const { app, ws, doc } = openApp();
    localStorage.setItem('pramo.cad.settings', JSON.stringify({ autosave: { on: false } }));
    let finishFirst: () => void = () => undefined;
    flows.writeBackup.mockImplementationOnce(() => new Promise<void>((resolve) => (finishFirst = resolve)));
    // A timed backup is running (started while backups were on) when the restart asks.
    ws.change();
    const running = (app as unknown as { writeBackupOf(w: unknown, d: unknown): Promise<void> }).writeBackupOf(ws, doc);
    ws.change();
    let kept = false;
    const restart = app.backupBeforeRestart().then(() => (kept = true));
    await settle();
    expect([kept, flows.writeBackup.mock.calls.length]).toEqual([false, 1]);
    finishFirst();
    await running;
    await restart;
    expect(flows.writeBackup).toHaveBeenCalledTimes(2);
    expect(app.backedRev).toBe(ws.revision());
    await app.backupBeforeRestart();
    expect(flows.writeBackup).toHaveBeenCalledTimes(2);

    ws.change();
    doc.dirty = false;
    await app.backupBeforeRestart();
    expect(flows.writeBackup).toHaveBeenCalledTimes(2);
    doc.dirty = true;
    flows.writeBackup.mockRejectedValueOnce(new Error('Speicher voll'));
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await expect(app.backupBeforeRestart()).rejects.toThrow('Die offene Zeichnung ließ sich nicht sichern (Speicher voll). Bitte erst speichern.');
  });
});

describe('saving and leaving', () => {
  it('two saves in a row join one write; both get its result', async () => {
    const { app } = openApp();
    let finish: (v: boolean) => void = () => undefined;
    flows.saveProject.mockReturnValue(new Promise<boolean>((r) => (finish = r)));
    const first = app.save(false);
    const second = app.save(true);
    expect(second).toBe(first);
    finish(true);
    expect(await Promise.all([first, second])).toEqual([true, true]);
    expect(flows.saveProject).toHaveBeenCalledTimes(1);
    expect(app.saving).toBeNull();
  });

  it('the unsaved-changes question: cancel keeps, discard leaves, save leaves only when saved', async () => {
    const { app, doc } = openApp();
    const answer = async (label: string) => {
      const asked = app.confirmLeave();
      await settle();
      const dialog = document.querySelector('.overlay .dialog')!;
      expect(dialog.querySelector('h2')?.textContent).toBe('Änderungen speichern?');
      expect(dialog.querySelector('.dialog-text')?.textContent).toBe('„Regal“ hat ungespeicherte Änderungen.');
      [...dialog.querySelectorAll('button')].find((b) => b.textContent === label)!.click();
      const result = await asked;
      document.body.replaceChildren();
      return result;
    };
    expect(await answer('Abbrechen')).toBe(false);
    expect(await answer('Nicht speichern')).toBe(true);
    flows.saveProject.mockResolvedValue(false);
    expect(await answer('Speichern')).toBe(false);
    flows.saveProject.mockResolvedValue(true);
    expect(await answer('Speichern')).toBe(true);
    doc.dirty = false;
    expect(await app.confirmLeave()).toBe(true);
  });

  it('a guarded action drops a second one and reports failures as one error toast', async () => {
    const { app } = openApp();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    let release: () => void = () => undefined;
    const slow = app.run(() => new Promise<void>((r) => (release = r)));
    const dropped = vi.fn(async () => undefined);
    await app.run(dropped);
    expect(dropped).not.toHaveBeenCalled();
    release();
    await slow;
    await app.run(async () => {
      throw new Error('kaputt');
    });
    expect(toasts()).toEqual(['Das hat nicht geklappt: kaputt']);
  });
});

describe('keys of the application', () => {
  it('Ctrl+I runs the import into a new project on the start screen only, never beside the workspace’s own Ctrl+I', () => {
    const app = new App(document.createElement('div'));
    const importToNew = vi.spyOn(app, 'importToNew').mockResolvedValue(undefined);
    app.bindKeys();
    const ctrlI = () => {
      const e = new KeyboardEvent('keydown', { key: 'i', ctrlKey: true, bubbles: true, cancelable: true });
      document.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(ctrlI()).toBe(true);
    expect(importToNew).toHaveBeenCalledTimes(1);
    app.workspace = fakeWorkspace();
    expect(ctrlI()).toBe(false);
    expect(importToNew).toHaveBeenCalledTimes(1);
    app.workspace = null;
  });
});

describe('a kept original', () => {
  it('opens as the question to save the file byte for byte, not as a project', async () => {
    const { MemoryIndexedDb } = await import('../base/testing/memory-indexed-db');
    const { keepUnreadableOriginal, loadBackupList } = await import('./project-backups');
    vi.stubGlobal('indexedDB', new MemoryIndexedDb());
    const bytes = new Uint8Array([80, 75, 5, 6, 1, 2, 3]);
    await keepUnreadableOriginal(createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 0, depthMm: 0 } }), bytes, null);
    const [entry] = loadBackupList();
    const downloads: { name: string; bytes: Uint8Array }[] = [];
    let name = '';
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      name = this.download;
    });
    URL.createObjectURL = vi.fn((blob: Blob) => {
      void blob.arrayBuffer().then((b) => downloads.push({ name, bytes: new Uint8Array(b) }));
      return 'blob:x';
    });
    URL.revokeObjectURL = vi.fn();
    const app = new App(document.createElement('div'));
    const opening = app.openBackupEntry(entry);
    await vi.waitFor(() => expect(document.querySelector('.overlay .dialog h2')?.textContent).toBe('„Regal (Original)“'));
    [...document.querySelectorAll('.overlay .dialog button')].find((b) => b.textContent === 'Als Datei speichern …')!.dispatchEvent(new MouseEvent('click'));
    await opening;
    await vi.waitFor(() => expect(downloads).toHaveLength(1));
    expect(downloads[0]).toEqual({ name: 'Regal (Original).prcad', bytes });
    expect(app.doc).toBeNull();
    vi.unstubAllGlobals();
  });
});

describe('a backup that cannot be opened', () => {
  const entry = (id: string, name: string, original?: true): BackupEntry => ({
    id,
    name,
    path: null,
    savedAt: '2026-01-01T00:00:00.000Z',
    thumbnail: null,
    widthMm: 100,
    depthMm: 100,
    steps: 3,
    ...(original ? { original } : {}),
  });
  const cardTitles = (root: HTMLElement) => [...root.querySelectorAll('.backup-card')].map((c) => c.getAttribute('title'));

  it.each([
    ['a backup', undefined],
    ['a kept original', true],
  ] as const)('%s whose stored file is gone leaves the list, and the start screen shows the rest', async (_what, original) => {
    vi.stubGlobal('indexedDB', new MemoryIndexedDb());
    const lost = entry('lost', 'Regal', original);
    saveSetting('backups', [lost, entry('other', 'Tisch')]);
    const root = document.createElement('div');
    const app = new App(root);
    await app.openBackupEntry(lost);
    expect(loadBackupList().map((e) => e.id)).toEqual(['other']);
    expect(toasts()).toEqual(['Das hat nicht geklappt: Diese Sicherung ist nicht mehr vorhanden.']);
    expect(cardTitles(root)).toEqual(['Sicherung von „Tisch“ öffnen (3 Schritte zum Rückgängigmachen)']);
    expect(app.doc).toBeNull();
    vi.unstubAllGlobals();
  });

  it('a backup whose stored file cannot be read stays in the list', async () => {
    vi.stubGlobal('indexedDB', new MemoryIndexedDb());
    const broken = entry('broken', 'Regal');
    saveSetting('backups', [broken]);
    await runStoreRequest('sicherungen', 'readwrite', (store) => store.put(new Uint8Array([1, 2, 3]), broken.id));
    const app = new App(document.createElement('div'));
    await app.openBackupEntry(broken);
    expect(loadBackupList().map((e) => e.id)).toEqual(['broken']);
    expect(toasts()).toHaveLength(1);
    expect(toasts()[0]).toMatch(/^Das hat nicht geklappt: Die Sicherung ließ sich nicht öffnen \(.+\)\. Sie bleibt erhalten\.$/);
    expect(app.doc).toBeNull();
    vi.unstubAllGlobals();
  });
});
