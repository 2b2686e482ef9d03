// @vitest-environment happy-dom
// A command typed fully in the command line after the pointer left the views: no cursor from
// the view the pointer was last in may steer it. The views and the engine are connected as the
// workspace connects them (the pointer goes to the engine; a change of the engine's state
// recomputes the cursor at the last pointer position).
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { defaultSnapSettings } from '../snapping/snap-rules';
import { commandMemory } from '../commands/command-memory';
import { makeHarness, settleMicrotasks } from '../commands/testing/engine-harness';
import { drawCommands } from '../drawtools/draw-commands';
import { Viewport } from '../viewing/viewport';

beforeEach(() => {
  commandMemory.clear();
  // happy-dom has no WebGL: the viewport runs without a renderer and says so.
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

// Each command typed after the pointer left a view in which it rested left of and below the
// first point typed: with no cursor the typed sizes take their default directions.
const cases: [string, string, string[], unknown][] = [
  ['a rectangle', 'rectangle', ['5;5', '290', '190'], { type: 'polyline', points: [[5, 5], [295, 5], [295, 195], [5, 195]], closed: true }],
  // The first corner of a polygon by a typed radius lies straight above the centre.
  ['a polygon', 'polygon', ['5;5', '10'], { type: 'polyline', closed: true }],
];

it.each(cases)('%s typed after the pointer left the views goes where it was typed', async (_name, command, lines, want) => {
  const h = makeHarness('mm');
  h.engine.register(drawCommands);
  const vp = new Viewport({
    workArea: { widthMm: 300, depthMm: 200 },
    gridSpacingMm: 10,
    snap: defaultSnapSettings,
    interaction: { onLeftDown: () => false, onLeftClick: () => {}, onPointer: (p) => h.engine.onCursor(p) },
  });
  Object.defineProperty(vp.root, 'clientWidth', { value: 800, configurable: true });
  Object.defineProperty(vp.root, 'clientHeight', { value: 600, configurable: true });
  document.body.appendChild(vp.root);
  vp.resize();
  h.engine.onStateChange = () => vp.refreshCursor();
  const markers: boolean[] = [];

  // The first frame fits the views to the work area; the pointer comes after it.
  await new Promise((resolve) => setTimeout(resolve, 50));
  // The pointer rests in a view at a point left of and below where the command will start,
  // then leaves the views for the command line.
  const leftBelow = () => !!h.engine.cursor && h.engine.cursor.point[0] < 5 && h.engine.cursor.point[1] < 5;
  for (let x = 10; x < 800 && !leftBelow(); x += 20) {
    for (let y = 590; y > 0 && !leftBelow(); y -= 20) {
      vp.canvas.dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y, pointerId: 1, pointerType: 'mouse' }));
    }
  }
  expect(leftBelow()).toBe(true);
  vp.canvas.dispatchEvent(new PointerEvent('pointerleave', { pointerId: 1, pointerType: 'mouse' }));
  expect(h.engine.cursor).toBeNull();

  const done = h.engine.run(command);
  for (const line of lines) {
    await settleMicrotasks();
    markers.push(vp.marker.style.display !== 'none');
    h.engine.submit(line);
  }
  await done;
  const [curve] = h.doc.state.entities.map((e) => e.curve);
  expect(curve).toMatchObject(want as object);
  if (command === 'polygon' && curve.type === 'polyline') {
    expect(curve.points[0][0]).toBeCloseTo(5, 12);
    expect(curve.points[0][1]).toBeCloseTo(15, 12);
  }
  // No snap marker comes back at the old spot while the command runs.
  expect(markers).toEqual(lines.map(() => false));
  vp.dispose();
});
