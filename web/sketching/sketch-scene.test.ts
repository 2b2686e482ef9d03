// The commands wired to the real drawing scene, the way the workspace wires
// them: previews and live strokes go to the scene, and the scene follows the
// document's "entities" events.
import { describe, expect, it } from 'vitest';
import { makeHarness, pointerAt, settleMicrotasks } from '../commands/testing/engine-harness';
import type { PreviewItem } from '../commands/command-types';
import { dimensionCommands } from '../drawtools/dimension-commands';
import { drawCommands } from '../drawtools/draw-commands';
import { DrawingScene } from '../viewing/drawing-scene';
import { sketchCommands } from './sketch-commands';

function wired() {
  const h = makeHarness();
  const scene = new DrawingScene();
  h.view.setPreview = (items: readonly PreviewItem[]) => scene.setPreview(items);
  h.doc.onChange((event) => {
    if (event === 'entities' || event === 'layers') scene.update(h.doc.visibleEntities(), h.doc.state.layers);
  });
  let liveSeen = false;
  h.engine.register([
    ...drawCommands,
    ...dimensionCommands,
    ...sketchCommands({
      brushBar: () => null,
      smoothingPanel: () => ({}) as HTMLElement,
      setLiveStroke: (s) => {
        scene.setLiveStroke(s);
        if (scene.live) liveSeen = true;
      },
      previewGuide: (id, g) => scene.previewGuide(id, g),
    }),
  ]);
  return { ...h, scene, liveSeen: () => liveSeen };
}

describe('commands drawn by the drawing scene', () => {
  it('a pressure stroke is shown live while drawn and then drawn as a stroke mesh', async () => {
    const w = wired();
    const done = w.engine.run('sketch');
    const pts = Array.from({ length: 12 }, (_, i) => [i * 2, Math.sin(i / 2)] as [number, number]);
    w.engine.strokeStart(pointerAt(pts[0], { pointerType: 'pen', pressure: 0.3 }));
    for (const p of pts.slice(1, -1)) w.engine.strokeMove(pointerAt(p, { pointerType: 'pen', pressure: 0.8 }));
    w.engine.strokeEnd(pointerAt(pts[pts.length - 1], { pointerType: 'pen', pressure: 0.4 }));
    await settleMicrotasks();
    w.engine.escape();
    await done;
    expect(w.liveSeen()).toBe(true);
    expect(w.scene.live).toBeNull();
    const [e] = w.doc.state.entities;
    expect(e.sketch?.pressure.length).toBeGreaterThan(2);
    const item = w.scene.items.get(e.id);
    expect(item?.stroke).not.toBeNull();
    expect(item?.stroke?.geometry.getAttribute('position').count).toBeGreaterThan(0);
  });

  it('a polyline preview follows the cursor and the finished line and dimension are drawn', async () => {
    const w = wired();
    const done = w.engine.run('polyline');
    w.engine.onClick(pointerAt([0, 0]));
    await settleMicrotasks();
    w.engine.onCursor(pointerAt([5, 5]));
    expect(w.scene.previewGroup.children).toHaveLength(1);
    w.engine.onClick(pointerAt([10, 0]));
    await settleMicrotasks();
    w.engine.submit('');
    await done;
    expect(w.scene.previewGroup.children).toHaveLength(0);
    const dim = w.engine.run('dimAligned');
    for (const p of [[0, 0], [10, 0], [5, 4]] as [number, number][]) {
      w.engine.onClick(pointerAt(p));
      await settleMicrotasks();
    }
    await dim;
    const [line, d] = w.doc.state.entities;
    expect(line.curve.type).toBe('line');
    expect(w.scene.lineOf(line.id)).not.toBeNull();
    expect(w.scene.lineOf(d.id)).not.toBeNull();
    expect(w.scene.items.get(d.id)?.pts.length).toBeGreaterThan(0);
  });
});
