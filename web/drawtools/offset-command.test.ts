// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import type { Circle2D, Curve2D } from '../geometry/curve';
import type { PlaneKind } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import { pointerAt, settleMicrotasks } from '../commands/testing/engine-harness';
import { commandDriver, front, line, top } from './testing/edit-commands-test-driver';
import { createOffsetCommand, createOffsetPanel } from './offset-command';

beforeEach(() => commandMemory.clear());

function offsetDriver() {
  const d = commandDriver([createOffsetCommand({ offsetPanel: createOffsetPanel('mm') })]);
  const panel = () => d.ui.panel as HTMLElement;
  const button = (text: string) =>
    [...panel().querySelectorAll('button')].find((b) => b.textContent?.includes(text)) as HTMLButtonElement;
  return {
    ...d,
    panel,
    button,
    input: () => panel().querySelector('input') as HTMLInputElement,
    /** A stroke through the points, ending on the last. */
    async stroke(points: Vec2[], kind: PlaneKind = 'xy') {
      await settleMicrotasks();
      d.engine.strokeStart(pointerAt(points[0], { kind }));
      for (const p of points.slice(1, -1)) d.engine.strokeMove(pointerAt(p, { kind }));
      d.engine.strokeEnd(pointerAt(points[points.length - 1], { kind }));
      await settleMicrotasks();
    },
    async accept() {
      await settleMicrotasks();
      button('Übernehmen').click();
      await settleMicrotasks();
    },
  };
}

/** The command on one line 100 mm along x, switched to free mode. */
async function freeModeOnLine() {
  const d = offsetDriver();
  const [l] = d.add(line([0, 0], [100, 0]));
  d.doc.select([l.id]);
  d.start('offset');
  await settleMicrotasks();
  d.button('Freihand').click();
  return { d, l };
}

const circle = (r: number): Curve2D => ({ type: 'circle', center: [0, 0], radius: r });
const radii = (items: readonly { curve: Curve2D }[]) => items.map((i) => (i.curve as Circle2D).radius);

describe('offset', () => {
  it('a tap inside a circle previews it 5 mm smaller; with both sides also 5 mm larger', async () => {
    const d = offsetDriver();
    const [c] = d.add({ curve: circle(20), plane: top });
    d.doc.select([c.id]);
    d.start('O');
    await d.stroke([[3, 0]]);
    expect(radii(d.view.preview)).toEqual([15]);
    expect(d.button('Übernehmen').disabled).toBe(false);
    d.button('Beidseitig').click();
    await settleMicrotasks();
    expect(radii(d.view.preview)).toEqual([15, 25]);
    expect(d.button('Beidseitig').getAttribute('aria-pressed')).toBe('true');
    await d.accept();
    await d.finished();
    expect(radii(d.doc.state.entities.slice(1))).toEqual([15, 25]);
    expect(d.doc.undoLabel).toBe('Kurvenversatz');
    expect(d.ui.lastFlash).toEqual({ text: '2 Kurven um 5 mm versetzt.', kind: 'info' });
    expect(commandMemory.get('offset.both')).toBe(true);
  });

  it('in free mode a drag 12.34 mm from a line sets 12.3 mm, shown in the panel and remembered', async () => {
    const { d } = await freeModeOnLine();
    await settleMicrotasks();
    expect(d.ui.lastPrompt?.prompt).toBe('Freihand: von der Kurve wegziehen – Abstand folgt dem Finger');
    expect(d.input().hasAttribute('readonly')).toBe(true);
    await settleMicrotasks();
    d.engine.strokeStart(pointerAt([50, 0]));
    d.engine.strokeMove(pointerAt([50, 12.34]));
    expect(d.input().value).toBe('12,3');
    d.engine.strokeEnd(pointerAt([50, 12.34]));
    await settleMicrotasks();
    expect(commandMemory.get('offset.distance')).toBe(12.3);
    await d.type('');
    await d.finished();
    expect(d.doc.state.entities[1].curve).toEqual({ type: 'line', a: [0, 12.3], b: [100, 12.3] });
    expect(commandMemory.get('offset.mode')).toBe('free');
  });

  it('a free-mode tap on the curve keeps the remembered distance above 0', async () => {
    const { d, l } = await freeModeOnLine();
    await d.stroke([[50, 0], [50, 7]]);
    expect(commandMemory.get('offset.distance')).toBe(7);
    await d.stroke([[30, 0]]);
    expect(d.input().value).toBe('0');
    expect(commandMemory.get('offset.distance')).toBe(7);
    expect(d.button('Übernehmen').disabled).toBe(true);
    await d.type('');
    expect(d.errors()).toEqual(['Der Abstand muss größer als 0 sein – von der Kurve wegziehen.']);
    expect(d.engine.isRunning).toBe(true);
    await d.escape();
    await d.finished();
    expect(d.steps()).toEqual(['Zeichnen']);

    // The next run starts with the last real distance.
    commandMemory.set('offset.mode', 'value');
    d.doc.select([l.id]);
    d.start('offset');
    await settleMicrotasks();
    expect(d.ui.lastPrompt?.prompt).toBe('Seite antippen – Abstand 7 mm');
    await d.escape();
  });

  it('an inward offset larger than a small circle fails and the command stays open; with both sides the outer one is added', async () => {
    const d = offsetDriver();
    const [c] = d.add({ curve: circle(3), plane: top });
    d.doc.select([c.id]);
    d.start('offset');
    await d.stroke([[1, 0]]);
    await d.accept();
    expect(d.errors()).toEqual(['Versatz nicht möglich (Abstand zu groß für diese Kurve?).']);
    expect(d.engine.isRunning).toBe(true);
    expect(d.doc.state.entities).toHaveLength(1);
    await d.option('both');
    await d.accept();
    await d.finished();
    expect(radii(d.doc.state.entities.slice(1))).toEqual([8]);
    expect(d.ui.lastFlash).toEqual({ text: '1 Kurve versetzt, 1 ging nicht (Abstand zu groß?).', kind: 'error' });
  });

  it('Enter before any tap is refused and adds nothing; Escape ends without a change', async () => {
    const d = offsetDriver();
    const [l] = d.add(line([0, 0], [10, 0]));
    d.doc.select([l.id]);
    d.start('offset');
    await settleMicrotasks();
    expect(d.button('Übernehmen').disabled).toBe(true);
    expect(d.button('Übernehmen').title).toBe('Erst die Seite antippen');
    await d.type('');
    expect(d.errors()).toEqual(['Erst die Seite antippen (wohin versetzt wird).']);
    await d.escape();
    await d.finished();
    expect(d.steps()).toEqual(['Zeichnen']);
  });

  it('curves of several planes are offset in their own planes towards the same 3D point', async () => {
    const d = offsetDriver();
    // A top-view line along x and a front-view line 10 mm below the top plane.
    const [a, b] = d.add(line([0, 0], [10, 0]), line([0, -10], [10, -10], front));
    d.doc.select([a.id, b.id]);
    d.start('offset');
    // The side point (5, 4) of the top view is world (5, 4, 0): above the front-view line.
    await d.stroke([[5, 4]]);
    await d.accept();
    await d.finished();
    const [ta, tb] = d.doc.state.entities.slice(2);
    expect(ta.plane).toEqual(top);
    expect(ta.curve).toEqual({ type: 'line', a: [0, 5], b: [10, 5] });
    expect(tb.plane).toEqual(front);
    expect(tb.curve).toEqual({ type: 'line', a: [0, -5], b: [10, -5] });
  });

  it('a typed distance that is not positive is marked invalid and not taken', async () => {
    const d = offsetDriver();
    const [l] = d.add(line([0, 0], [10, 0]));
    d.doc.select([l.id]);
    d.start('offset');
    await settleMicrotasks();
    for (const text of ['-2', 'abc', '0']) {
      d.input().value = text;
      d.input().dispatchEvent(new Event('change'));
      expect(d.input().classList.contains('invalid')).toBe(true);
    }
    expect(commandMemory.has('offset.distance')).toBe(false);
    d.input().value = '2,5';
    d.input().dispatchEvent(new Event('change'));
    await settleMicrotasks();
    expect(commandMemory.get('offset.distance')).toBe(2.5);
    expect(d.ui.lastPrompt?.prompt).toBe('Seite antippen – Abstand 2,5 mm');
    d.button('Ecken spitz').click();
    await settleMicrotasks();
    expect(d.button('Ecken rund').getAttribute('aria-pressed')).toBe('true');
    expect(commandMemory.get('offset.corner')).toBe('round');
  });
});
