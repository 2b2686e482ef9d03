// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryIndexedDb } from '../base/memory-indexed-db';
import { runStoreRequest } from '../base/page-database';
import { createProject } from '../project/project-document';
import { BackupError, deleteBackup, loadBackupList, maxBackups, openBackup, writeBackup } from './project-backups';

let idb: MemoryIndexedDb;
beforeEach(() => {
  localStorage.clear();
  idb = new MemoryIndexedDb();
  vi.stubGlobal('indexedDB', idb);
});
afterEach(() => vi.unstubAllGlobals());

const project = (name: string) => createProject({ name, displayUnit: 'mm', workArea: { widthMm: 400, depthMm: 300 } });
const stored = (id: string) => runStoreRequest<unknown>('sicherungen', 'readonly', (s) => s.get(id));
const history = { undo: [], redo: [] };

describe('automatic backups', () => {
  it('a backup keeps the project dirty, replaces the project’s older backup and restores as a dirty project with its path', async () => {
    const doc = project('Regal');
    doc.path = '/home/ana/Regal.prcad';
    doc.dirty = false;
    doc.notes = 'erste';
    await writeBackup(doc, history, null);
    doc.notes = 'zweite';
    await writeBackup(doc, history, 'data:image/png;base64,AA==');
    expect(doc.dirty).toBe(false);
    const list = loadBackupList();
    expect(list).toHaveLength(1);
    expect(list[0]).toMatchObject({ id: doc.data.id, name: 'Regal', path: doc.path, widthMm: 400, depthMm: 300, steps: 0 });
    const restored = await openBackup(list[0]);
    expect(restored.notes).toBe('zweite');
    expect(restored.dirty).toBe(true);
    expect(restored.path).toBe(doc.path);
  });

  it('the 13th backup drops the oldest entry and deletes its stored ZIP', async () => {
    const docs = Array.from({ length: maxBackups + 1 }, (_, i) => project(`P${i}`));
    for (const doc of docs) await writeBackup(doc, history, null);
    const list = loadBackupList();
    expect(list).toHaveLength(maxBackups);
    expect(list[0].name).toBe(`P${maxBackups}`);
    expect(list.some((e) => e.id === docs[0].data.id)).toBe(false);
    expect(await stored(docs[0].data.id)).toBeUndefined();
    expect(await stored(docs[1].data.id)).toBeInstanceOf(Uint8Array);
  });

  it('an entry whose ZIP is gone answers BackupError; deleting removes entry and ZIP', async () => {
    const a = project('A');
    const b = project('B');
    await writeBackup(a, history, null);
    await writeBackup(b, history, null);
    await runStoreRequest('sicherungen', 'readwrite', (s) => s.delete(a.data.id));
    const entryA = loadBackupList().find((e) => e.id === a.data.id)!;
    await expect(openBackup(entryA)).rejects.toThrow(new BackupError().message);
    await expect(openBackup(entryA)).rejects.toBeInstanceOf(BackupError);
    await deleteBackup(b.data.id);
    expect(loadBackupList().map((e) => e.id)).toEqual([a.data.id]);
    expect(await stored(b.data.id)).toBeUndefined();
  });
});
