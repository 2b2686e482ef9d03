import { readFileSync } from 'node:fs';
import { beforeEach, describe, expect, it } from 'vitest';
import { affineApply, affineRotation } from '../geometry/affine';
import type { Curve2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import { commandMemory } from '../commands/command-memory';
import { makeHarness, pointerAt, settleMicrotasks } from '../commands/engine-harness';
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
    const done = h.engine.run(name);
    await settleMicrotasks();
    for (let i = 0; i < 20 && click && !h.engine.pending; i++) await new Promise((r) => setTimeout(r, 5));
    if (click) h.engine.onClick(pointerAt(click));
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
    expect(d.ui.lastFlash?.text).toBe('1 Text sind jetzt Kurven (Polylinien, gruppiert).');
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

  it('placement falls back to the lower-left translation when the point counts differ', () => {
    const move = textPlacement(
      [[0, 0], [2, 0], [2, 1]],
      [[5, 5], [7, 5]],
    );
    expect(move([1, 1])).toEqual([6, 6]);
  });
});
