// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fillLocalStorage } from '../base/testing/full-local-storage';
import { MemoryIndexedDb } from '../base/testing/memory-indexed-db';
import { runStoreRequest } from '../base/page-database';
import { emptyDrawing, type Drawing } from '../document/drawing';
import type { Entity } from '../document/entity';
import type { HistorySnapshot } from '../document/history';
import { createProject } from '../project/project-document';
import { projectFromZip, writeProjectZip } from '../project/project-zip';
import {
  BackupError,
  deleteBackup,
  keepUnreadableOriginal,
  loadBackupList,
  maxBackups,
  openBackup,
  readKeptOriginal,
  writeBackup,
} from './project-backups';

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

describe('the backup of a big free-hand drawing', () => {
  const plane = { kind: 'xy' as const, offset: 0 };
  const base = emptyDrawing();
  /** A finished pen stroke of 120 points with its pressures, as the pen tool leaves it. */
  const stroke = (i: number): Entity => {
    const points = Array.from({ length: 120 }, (_, j): [number, number] => [(i % 300) + j * 0.4, (i % 200) + Math.sin(j / 8 + i) * 6]);
    return {
      id: `s${i}`,
      layerId: base.layers[0].id,
      plane,
      curve: { type: 'polyline', points, closed: false },
      sketch: { brush: 'felt', color: '#203040', opacity: 0.9, width: 1.2, pressure: points.map((_, j) => 0.3 + (j % 10) / 20) },
    };
  };

  it('is written in stretches of a bounded number of strokes, with pauses between them, and opens as the project', async () => {
    // The strokes of one drawing step and one more after it: the undo step holds the first ones.
    const before: Drawing = { ...base, entities: Array.from({ length: 2100 }, (_, i) => stroke(i)) };
    const doc = project('Skizzenbuch');
    doc.drawing = { ...before, entities: [...before.entities, stroke(2100)] };
    const steps: HistorySnapshot = { undo: [{ label: 'Striche', state: before }], redo: [] };

    // A clock on which every stretch is over at once, so that each unit of work the writing
    // cannot cut is a stretch of its own; the strokes written in it are counted between pauses.
    let clock = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (clock += 50));
    const perStretch: number[] = [0];
    const realTimeout = globalThis.setTimeout;
    vi.spyOn(globalThis, 'setTimeout').mockImplementation(((fn: () => void, ms?: number) => {
      if (!ms && perStretch.at(-1) !== 0) perStretch.push(0);
      return realTimeout(fn, ms);
    }) as typeof setTimeout);
    // The page writes the text; encoding and deflating it is the workers' (done in place here).
    const stringify = JSON.stringify;
    vi.spyOn(JSON, 'stringify').mockImplementation((...args: Parameters<typeof JSON.stringify>) => {
      const text = stringify(...args);
      perStretch[perStretch.length - 1] += (text ?? '').split('"pressure"').length - 1;
      return text;
    });
    await writeBackup(doc, steps, null);
    vi.restoreAllMocks();

    // Drawing and history together bring each stroke twice.
    expect(perStretch.reduce((a, b) => a + b, 0)).toBe(2 * 2100 + 1);
    // A thousand of these strokes are megabytes of text, a task of a few hundred milliseconds.
    expect(Math.max(...perStretch)).toBeLessThanOrEqual(200);

    // Read back by the project reader: the drawing and its undo step as they were.
    const restored = await openBackup(loadBackupList()[0]);
    expect(restored.drawing.entities).toEqual(doc.drawing.entities);
    expect(restored.history?.undo.map((s) => [s.label, s.state.entities])).toEqual([['Striche', before.entities]]);
  });
});

describe('a full storage', () => {
  it('a backup whose list entry cannot be stored fails instead of passing for written, and leaves no ZIP behind', async () => {
    const doc = project('Regal');
    fillLocalStorage();
    await expect(writeBackup(doc, history, 'data:image/png;base64,AA==')).rejects.toThrow(
      'Die Liste der Sicherungen konnte nicht gespeichert werden – der Speicher ist voll oder nicht verfügbar.',
    );
    expect(await stored(doc.data.id)).toBeUndefined();
  });

  it('drops the older thumbnails first and keeps the backup when that is enough', async () => {
    const a = project('A');
    await writeBackup(a, history, 'data:image/png;base64,' + 'A'.repeat(400));
    const b = project('B');
    fillLocalStorage((key, value) => key !== 'pramo.cad.backups' || value.length < 400);
    await writeBackup(b, history, 'data:image/png;base64,BB==');
    expect(loadBackupList().map((e) => [e.name, e.thumbnail])).toEqual([
      ['B', 'data:image/png;base64,BB=='],
      ['A', null],
    ]);
  });
});

describe('the original of a file whose drawing cannot be read', () => {
  const damagedArchive = async (doc: ReturnType<typeof project>): Promise<Uint8Array> => {
    const { zipSync, unzipSync, strToU8 } = await import('fflate');
    const files = unzipSync(writeProjectZip(doc));
    files['cad/zeichnung.json'] = strToU8('{"layers": [ {"id": "L1"');
    return zipSync(files);
  };

  it('is kept byte for byte under an id of its own that the project’s backups never replace', async () => {
    const doc = project('Regal');
    doc.path = '/home/ana/Regal.prcad';
    const file = await damagedArchive(doc);
    const opened = projectFromZip(file, doc.path);
    expect(opened.drawingUnreadable).toBe(true);
    await keepUnreadableOriginal(opened.doc, file, null);
    expect(opened.doc.warnings).toEqual([
      'Die Zeichnung der Datei (cad/zeichnung.json) ließ sich nicht lesen – das Projekt ist ohne sie geöffnet.',
      'Die unveränderte Datei liegt als Sicherung „Regal (Original)“ auf der Startseite.',
    ]);
    const [kept] = loadBackupList();
    expect(kept).toMatchObject({ name: 'Regal (Original)', path: doc.path, original: true, widthMm: 400, depthMm: 300 });
    expect(kept.id).not.toBe(doc.data.id);
    for (let i = 0; i < maxBackups; i++) await writeBackup(opened.doc, history, null);
    expect(await readKeptOriginal(loadBackupList().find((e) => e.original)!)).toEqual(file);

    // Opening the same file again reuses the entry; a different broken file gets one of its own.
    const again = projectFromZip(file, doc.path).doc;
    await keepUnreadableOriginal(again, file, null);
    expect(loadBackupList().filter((e) => e.original)).toHaveLength(1);
    doc.notes = 'anders';
    const other = await damagedArchive(doc);
    await keepUnreadableOriginal(projectFromZip(other, doc.path).doc, other, null);
    expect(loadBackupList().filter((e) => e.original)).toHaveLength(2);
  });

  it('a backup whose drawing cannot be read is kept aside before the project’s next backup replaces it', async () => {
    const doc = project('Regal');
    await writeBackup(doc, history, null);
    const broken = await damagedArchive(doc);
    await runStoreRequest('sicherungen', 'readwrite', (s) => s.put(broken, doc.data.id));
    const restored = await openBackup(loadBackupList()[0]);
    await writeBackup(restored, history, null);
    const kept = loadBackupList().find((e) => e.original)!;
    expect(await readKeptOriginal(kept)).toEqual(broken);
  });

  it('says so when the original cannot be kept, and leaves no ZIP behind', async () => {
    const doc = project('Regal');
    const file = await damagedArchive(doc);
    const opened = projectFromZip(file, null).doc;
    fillLocalStorage();
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await keepUnreadableOriginal(opened, file, null);
    expect(opened.warnings?.[1]).toBe(
      'Die unveränderte Datei ließ sich nicht als Sicherung ablegen. Speichern ersetzt ihre Zeichnung – vorher eine Kopie der Datei anlegen.',
    );
    expect(loadBackupList()).toEqual([]);
    expect([...(idb.storeContents('pramo-cad', 'sicherungen')?.keys() ?? [])]).toEqual([]);
  });
});
