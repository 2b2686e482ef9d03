import { readFileSync } from 'node:fs';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { affineApply, affineRotation } from '../geometry/affine';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import { makeHarness, pointerAt, settleMicrotasks } from '../commands/testing/engine-harness';
import type { SolidsService } from '../commands/command-engine';
import { fontFor, setFontIo } from './fonts';
import { makeTextCommands, textPlacement, type TextDialogFn } from './text-commands';
import { defaultTextSettings, textOutlines, type TextSettings } from './text-layout';

const fontFile = (file: string): ArrayBuffer => {
  const b = readFileSync(new URL(`../public/fonts/${file}`, import.meta.url));
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer;
};
const stored = new Map<string, ArrayBuffer>();

beforeEach(() => {
  commandMemory.clear();
  stored.clear();
  setFontIo({
    fetchBuiltin: async (file) => fontFile(file),
    readStored: async (id) => stored.get(id) ?? null,
    writeStored: async (id, bytes) => void stored.set(id, bytes),
  });
});

/** A harness whose text dialog answers the queued settings in turn. */
function driver(...answers: (Partial<TextSettings> | null)[]) {
  const h = makeHarness();
  const asked: { initial: TextSettings; title?: string; showOutput?: boolean }[] = [];
  const dialog: TextDialogFn = async (initial, options) => {
    asked.push({ initial, title: options?.title, showOutput: options?.showOutput });
    const a = answers.shift();
    return a === null || a === undefined ? null : { ...defaultTextSettings, ...a };
  };
  h.engine.register(makeTextCommands(dialog));
  const run = async (name: string, click?: Vec2) => {
    let finished = false;
    const done = h.engine.run(name).finally(() => {
      finished = true;
    });
    await settleMicrotasks();
    if (click) {
      // The command reads its font first; on a busy machine that takes a while. A command that
      // ends without asking (a cancelled dialog) gets no click.
      await vi.waitFor(() => expect(h.engine.pending !== null || finished).toBe(true), { timeout: 30_000, interval: 5 });
      if (h.engine.pending) h.engine.onClick(pointerAt(click));
    }
    await done;
  };
  return { ...h, asked, run };
}

const ringOf = (c: Curve2D): Vec2[] => (c.type === 'polyline' ? c.points : []);

describe('text command', () => {
  it('places the outlines at the point as one grouped undo step with the source on the first outline', async () => {
    const d = driver({ value: 'O', output: 'curves' });
    await d.run('text', [100, 50]);
    const es = d.doc.state.entities;
    expect(es).toHaveLength(2);
    expect(es[0].text).toEqual({ value: 'O', font: 'sans', height: 10, align: 'left' });
    expect(es[1]).toMatchObject({ hole: true, group: es[0].group });
    expect(es[1].text).toBeUndefined();
    expect(d.doc.undoLabel).toBe('Text');
    expect(d.doc.selection.size).toBe(2);
    expect(d.ui.lastFlash?.text).toBe('Text: 1 Fläche');
    const ys = ringOf(es[0].curve).map((p) => p[1]);
    expect(Math.min(...ys)).toBeGreaterThan(49);
  });

  it('fill output paints the outlines with the fill style; blank text is refused', async () => {
    const d = driver({ value: 'Hi', output: 'fill' }, { value: '   ' });
    await d.run('text', [0, 0]);
    expect(d.doc.state.entities[0].fill).toBeTruthy();
    // H, the stem of i and its dot.
    expect(d.ui.lastFlash?.text).toBe('Text: 3 Flächen');
    await d.run('text');
    expect(d.ui.lastFlash).toEqual({ text: 'Der Text hat keine sichtbaren Zeichen.', kind: 'error' });
    expect(d.doc.state.entities).toHaveLength(3);
  });

  it('a missing font falls back to sans with a message and records the font used', async () => {
    const d = driver({ value: 'H', font: 'user-gone' });
    await d.run('text', [0, 0]);
    expect(d.ui.flashes[0]).toEqual({ text: 'Schrift nicht gefunden – nehme die Standardschrift.', kind: 'error' });
    expect(d.doc.state.entities[0].text?.font).toBe('sans');
  });

  it('surface output hands every ring to the kernel and adds one body "Text"', async () => {
    const d = driver({ value: 'O', output: 'surface' });
    const calls: { op: string; profiles: unknown[] }[] = [];
    let added: unknown = null;
    d.engine.solids = {
      geo: { call: async (op: string, profiles: unknown[]) => (calls.push({ op, profiles }), 'k1') },
      add: async (_ctx: unknown, ids: string[], options: unknown) => void (added = { ids, options }),
    } as unknown as SolidsService;
    await d.run('text', [0, 0]);
    expect(calls).toHaveLength(1);
    expect(calls[0].op).toBe('planarSurface');
    expect(calls[0].profiles).toHaveLength(2);
    expect(added).toEqual({ ids: ['k1'], options: { label: 'Text (Fläche)', name: 'Text' } });
  });
});

describe('textEdit and textToCurves', () => {
  it('a text rotated by 30° after placing keeps the rotation and position when edited', async () => {
    const d = driver({ value: 'HA' }, { value: 'HEL', font: 'serif' });
    await d.run('text', [10, 20]);
    const rot = affineRotation(Math.PI / 6, [10, 20]);
    const turned = new Map(d.doc.state.entities.map((e) => [e.id, { type: 'polyline' as const, points: ringOf(e.curve).map((p) => affineApply(rot, p)), closed: true }]));
    d.doc.updateCurves(turned, 'Drehen');
    const group = d.doc.state.entities[0].group;
    await d.run('textEdit');
    expect(d.asked[1]).toMatchObject({ title: 'Text bearbeiten', showOutput: false, initial: { value: 'HA', output: 'curves' } });
    expect(d.doc.undoLabel).toBe('Text bearbeiten');
    const es = d.doc.state.entities;
    expect(es.every((e) => e.group === group)).toBe(true);
    expect(es[0].text).toEqual({ value: 'HEL', font: 'serif', height: 10, align: 'left' });
    const expected = textOutlines((await fontFor('serif')).font, { value: 'HEL', height: 10, align: 'left' })[0].outer;
    const got = ringOf(es[0].curve);
    expect(got).toHaveLength(expected.length);
    expected.forEach((p, i) => {
      const q = affineApply(rot, [p[0] + 10, p[1] + 20]);
      expect(got[i][0]).toBeCloseTo(q[0], 6);
      expect(got[i][1]).toBeCloseTo(q[1], 6);
    });
  });

  it('after "Text in Kurven" the outlines are no longer offered by textEdit', async () => {
    const d = driver({ value: 'A' }, { value: 'B' });
    await d.run('text', [0, 0]);
    await d.run('textToCurves');
    expect(d.ui.lastFlash?.text).toBe('1 Text ist jetzt Kurven (Polylinien, gruppiert).');
    expect(d.doc.undoLabel).toBe('Text in Kurven');
    expect(d.doc.state.entities.some((e) => e.text)).toBe(false);
    expect(d.doc.state.entities.every((e) => e.group)).toBe(true);
    const editing = d.run('textEdit');
    await settleMicrotasks();
    expect(d.engine.pending?.type).toBe('objects');
    const pending = d.engine.pending;
    expect(pending?.type === 'objects' && d.doc.state.entities.some((e) => pending.filter(e))).toBe(false);
    d.engine.cancel();
    await editing;
  });

  /** Waits until the running command asks for input. */
  const asking = async (d: ReturnType<typeof driver>) => {
    await vi.waitFor(() => expect(d.engine.pending).not.toBeNull(), { timeout: 30_000, interval: 5 });
    return d.engine.pending;
  };

  it('editing one of two grouped texts replaces only that text; the other text and the rectangle stay', async () => {
    // [text to tap, new value]
    const cases: [0 | 1, string][] = [
      [0, 'XY'],
      [1, 'Q'],
    ];
    for (const [tapped, value] of cases) {
      const d = driver({ value: 'OA' }, { value: 'BO' }, { value });
      await d.run('text', [0, 0]);
      const first = d.doc.state.entities.slice();
      await d.run('text', [0, 30]);
      const second = d.doc.state.entities.slice(first.length);
      // Drawn right after the second text and looking just like an outline of it.
      const [rect] = d.doc.addEntities([
        { curve: { type: 'polyline', points: [[0, -10], [40, -10], [40, 50], [0, 50]], closed: true }, plane: first[0].plane },
      ]);
      const group = d.doc.group(d.doc.state.entities.map((e) => e.id))!;
      const texts = [d.doc.state.entities.slice(0, first.length), d.doc.state.entities.slice(first.length, first.length + second.length)];
      const kept = [...texts[1 - tapped], d.doc.entity(rect.id)!];
      d.doc.select([rect.id]);
      const done = d.engine.run('textEdit');
      expect((await asking(d))?.type, `text ${tapped}`).toBe('pick');
      // Tap the last outline of the text, not its source.
      d.view.entitiesUnderCursor = [texts[tapped][texts[tapped].length - 1]];
      d.engine.onClick(pointerAt([1, 1]));
      await done;
      expect(d.asked[2].initial.value, `text ${tapped}`).toBe(tapped === 0 ? 'OA' : 'BO');
      const now = d.doc.state.entities;
      for (const e of kept) expect(now, `text ${tapped}`).toContain(e);
      for (const e of texts[tapped]) expect(now.map((n) => n.id), `text ${tapped}`).not.toContain(e.id);
      const added = now.filter((e) => !kept.includes(e));
      expect(added[0].text?.value, `text ${tapped}`).toBe(value);
      expect(added.every((e) => e.group === group), `text ${tapped}`).toBe(true);
      expect(now.filter((e) => e.text).map((e) => e.text?.value).sort(), `text ${tapped}`).toEqual(
        (tapped === 0 ? [value, 'BO'] : ['OA', value]).sort(),
      );
      expect(d.doc.undoLabel).toBe('Text bearbeiten');
    }
  });

  it('a text whose group was dissolved is still replaced whole when edited', async () => {
    const d = driver({ value: 'BOB' }, { value: 'Z' });
    await d.run('text', [0, 0]);
    const old = d.doc.state.entities.map((e) => e.id);
    const [later] = d.doc.addEntities([{ curve: { type: 'polyline', points: [[0, 0], [5, 0], [5, 5]], closed: true }, plane: d.doc.state.entities[0].plane }]);
    d.doc.ungroup(old);
    d.doc.select([old[0]]);
    await d.run('textEdit');
    const ids = d.doc.state.entities.map((e) => e.id);
    for (const id of old) expect(ids).not.toContain(id);
    expect(ids).toContain(later.id);
    expect(d.doc.state.entities.filter((e) => e.text).map((e) => e.text?.value)).toEqual(['Z']);
  });

  it('a grouped text in a font that is gone is told apart from the group by its records', async () => {
    stored.set('user-weg', fontFile('DroidSerif-Bold.ttf'));
    const d = driver({ value: 'AOB', font: 'user-weg', output: 'fill' }, { value: 'C' });
    await d.run('text', [0, 0]);
    const old = d.doc.state.entities.map((e) => e.id);
    const [rect] = d.doc.addEntities([
      { curve: { type: 'polyline', points: [[0, -10], [40, -10], [40, 50], [0, 50]], closed: true }, plane: d.doc.state.entities[0].plane },
    ]);
    d.doc.group([old[0], rect.id]);
    stored.delete('user-weg');
    setFontIo({ fetchBuiltin: async (file) => fontFile(file), readStored: async (id) => stored.get(id) ?? null, writeStored: async () => {} });
    d.doc.select([rect.id]);
    await d.run('textEdit');
    const ids = d.doc.state.entities.map((e) => e.id);
    for (const id of old) expect(ids).not.toContain(id);
    expect(ids).toContain(rect.id);
    expect(d.doc.state.entities.filter((e) => e.text).map((e) => e.text)).toEqual([
      { value: 'C', font: 'sans', height: 10, align: 'left' },
    ]);
  });

  it('placement falls back to the lower-left translation when the point counts differ', () => {
    const move = textPlacement(
      [[0, 0], [2, 0], [2, 1]],
      [[5, 5], [7, 5]],
    );
    expect(move([1, 1])).toEqual([6, 6]);
  });
});
