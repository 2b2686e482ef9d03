// @vitest-environment happy-dom
import type { Object3D } from 'three';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeHarness, settleMicrotasks } from '../commands/testing/engine-harness';
import { createProject } from '../project/project-document';
import { camCommandIds } from './cam-commands';
import { camPanelPiece } from './cam-panel-piece';
import { loadToolLibrary, saveToolLibrary } from './tool-library';
import { makeTool } from './tools';

afterEach(() => {
  document.body.innerHTML = '';
  localStorage.clear();
});

function context() {
  const h = makeHarness();
  const added: Object3D[] = [];
  const viewport = { root: document.createElement('div'), addToScene: (o: Object3D) => added.push(o), requestRender: vi.fn() };
  const project = createProject({ name: 'P', displayUnit: 'mm', workArea: { width: 600, height: 400 } as never });
  const markDirty = vi.fn();
  return { h, added, viewport, project, markDirty, ctx: { project, doc: h.doc, engine: h.engine, viewport, markDirty } };
}

describe('CAM workspace piece', () => {
  it('adds the preview layer to the scene, offers the twelve commands and tells the workspace after an added operation', async () => {
    saveToolLibrary([makeTool('endmill', 'em', 1)]);
    const { h, added, ctx, project, markDirty } = context();
    const kernel = vi.fn();
    const piece = camPanelPiece(ctx, kernel);
    expect(added.map((o) => o.name)).toEqual(['Fräsen']);
    expect(piece.commands?.map((c) => c.id)).toEqual(camCommandIds);
    const shown = vi.fn();
    piece.onShowPanel = shown;
    h.engine.register(piece.commands ?? []);
    const [square] = h.doc.addEntities([
      { curve: { type: 'polyline', points: [[0, 0], [10, 0], [10, 10], [0, 10]], closed: true }, plane: { kind: 'xy', offset: 0 } },
    ]);
    h.doc.select([square.id]);
    const running = h.engine.run('camOutside');
    await settleMicrotasks();
    const accept = [...document.querySelectorAll('.modal button')].find((b) => b.textContent === 'Übernehmen') as HTMLButtonElement;
    accept.click();
    await running;
    await settleMicrotasks();
    expect(project.cam.operations.map((o) => [o.kind, o.side, o.targets])).toEqual([['contour', 'outside', [square.id]]]);
    expect(shown).toHaveBeenCalledTimes(1);
    expect(markDirty).toHaveBeenCalled();
    piece.dispose?.();
  });

  it('adds the tools of the opened project that the library lacks, and keeps the library’s own', () => {
    const own = { ...makeTool('endmill', 'em', 1), name: 'Eigener' };
    saveToolLibrary([own]);
    const { ctx, project } = context();
    const carried = { ...makeTool('ballnose', 'kugel-aus-projekt', 4), name: 'Kugel 3 mm' };
    project.cam = { ...project.cam, tools: [{ ...own, name: 'Projektkopie' }, carried] };
    camPanelPiece(ctx, vi.fn()).dispose?.();
    expect(loadToolLibrary().map((t) => [t.id, t.name])).toEqual([
      ['em', 'Eigener'],
      ['kugel-aus-projekt', 'Kugel 3 mm'],
    ]);
  });

  it('recomputes on drawing changes only while the paths are shown', async () => {
    const { ctx } = context();
    const piece = camPanelPiece(ctx, vi.fn());
    const panel = piece.panel;
    if (!panel) throw new Error('no panel');
    const spy = vi.spyOn(panel, 'recompute');
    piece.onDocumentChange?.('entities');
    expect(spy).not.toHaveBeenCalled();
    panel.setVisible(true);
    spy.mockClear();
    piece.onDocumentChange?.('entities');
    piece.onDocumentChange?.('selection');
    expect(spy).toHaveBeenCalledTimes(1);
    await panel.running;
    piece.dispose?.();
  });
});
