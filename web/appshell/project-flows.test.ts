// @vitest-environment happy-dom
// The flows as they run in a plain browser: saving downloads the file and keeps an in-app copy,
// which the recent list then opens.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryIndexedDb } from '../base/testing/memory-indexed-db';
import { putProjectCopy } from '../base/page-database';
import { loadRecentList } from '../base/recent-projects';
import { createProject } from '../project/project-document';
import { writeProjectZip } from '../project/project-zip';
import { loadBackupList, readKeptOriginal } from './project-backups';
import { openRecentProject, ProjectOpenError, saveProject } from './project-flows';

beforeEach(() => {
  localStorage.clear();
  vi.stubGlobal('indexedDB', new MemoryIndexedDb());
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => vi.unstubAllGlobals());

describe('project flows in a plain browser', () => {
  it('saving downloads the file, clears dirty, records it, and the recent entry opens the in-app copy with the history', async () => {
    const doc = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 1000, depthMm: 600 } });
    doc.notes = 'Notiz';
    const clicks: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicks.push(this.download);
    });
    const history = { undo: [{ state: doc.drawing, label: 'Zeichnen' }], redo: [] };
    expect(await saveProject(doc, false, () => null, history)).toBe(true);
    expect(clicks).toEqual(['Regal.prcad']);
    expect(doc.dirty).toBe(false);
    const [entry] = loadRecentList();
    expect(entry).toMatchObject({ id: doc.data.id, name: 'Regal', path: null, widthMm: 1000, depthMm: 600 });
    const opened = await openRecentProject(entry);
    expect(opened?.notes).toBe('Notiz');
    expect(opened?.history?.undo.map((e) => e.label)).toEqual(['Zeichnen']);
  });

  it('a failed write leaves the project dirty and reaches the caller; a recent entry without copy is a ProjectOpenError', async () => {
    const doc = createProject({ name: 'X', displayUnit: 'mm', workArea: { widthMm: 0, depthMm: 0 } });
    doc.dirty = false;
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {
      throw new Error('kein Platz');
    });
    await expect(saveProject(doc)).rejects.toThrow('kein Platz');
    expect(doc.dirty).toBe(true);
    const missing = { id: 'weg', name: 'Weg', path: null, openedAt: new Date().toISOString() };
    await expect(openRecentProject(missing)).rejects.toThrow(new ProjectOpenError('Für dieses Projekt ist keine Kopie mehr vorhanden.'));
  });
});

describe('a file whose drawing cannot be read', () => {
  it('is kept as a backup of its own before the opened project can overwrite its in-app copy', async () => {
    const { unzipSync, zipSync, strToU8 } = await import('fflate');
    const doc = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 1000, depthMm: 600 } });
    const files = unzipSync(writeProjectZip(doc));
    files['cad/zeichnung.json'] = strToU8('{"layers": [');
    const broken = zipSync(files);
    await putProjectCopy(doc.data.id, broken);
    const opened = await openRecentProject({ id: doc.data.id, name: 'Regal', path: null, openedAt: new Date().toISOString() });
    expect(opened?.warnings).toEqual([
      'Die Zeichnung der Datei (cad/zeichnung.json) ließ sich nicht lesen – das Projekt ist ohne sie geöffnet.',
      'Die unveränderte Datei liegt als Sicherung „Regal (Original)“ auf der Startseite.',
    ]);
    expect(opened?.dirty).toBe(true);
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    expect(await saveProject(opened!)).toBe(true);
    const kept = loadBackupList().find((e) => e.original)!;
    expect(await readKeptOriginal(kept)).toEqual(broken);
  });
});

describe('the STEP copy', () => {
  it('a project whose solids the kernel cannot convert is still saved, without the STEP copy', async () => {
    const { readProjectZip } = await import('../project/project-zip');
    const { unzipSync } = await import('fflate');
    const { sampleBrep } = await import('../project/testing/project-fixtures');
    const doc = createProject({ name: 'Körper', displayUnit: 'mm', workArea: { widthMm: 100, depthMm: 100 } });
    doc.drawing = {
      ...doc.drawing,
      bodies: [{ id: 'b1', layerId: doc.drawing.layers[0].id, name: 'Quader', kind: 'solid', brep: sampleBrep }],
    };
    let zip: Uint8Array | null = null;
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => undefined);
    URL.createObjectURL = vi.fn((blob: Blob) => {
      void blob.arrayBuffer().then((b) => (zip = new Uint8Array(b)));
      return 'blob:x';
    });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(await saveProject(doc)).toBe(true);
    await vi.waitFor(() => expect(zip).not.toBeNull());
    expect(Object.keys(unzipSync(zip!))).not.toContain('cad/modell.step');
    expect(Object.keys(unzipSync(zip!))).toContain('cad/zeichnung.dxf');
    expect(readProjectZip(zip!).drawing.bodies).toHaveLength(1);
    expect(logged.mock.calls.some((c) => c[0] === 'STEP-Kopie nicht möglich')).toBe(true);
  });
});
