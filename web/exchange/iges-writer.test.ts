import { describe, expect, it } from 'vitest';
import { expectGolden } from './testing/golden';
import type { NurbsFace } from './iges-writer';
import { igesBadFaceText, igesHollerith, igesReal, writeIges } from './iges-writer';

const line = (a: number[], b: number[]) => ({ degree: 1, knots: [0, 0, 1, 1], poles: [...a, ...b] });

/** A planar 10 × 5 rectangle bounded by four lines. */
const rectangle: NurbsFace = {
  surface: { degreeU: 1, degreeV: 1, knotsU: [0, 0, 10, 10], knotsV: [0, 0, 5, 5], nu: 2, nv: 2, poles: [0, 0, 0, 10, 0, 0, 0, 5, 0, 10, 5, 0] },
  loops: [[line([0, 0, 0], [10, 0, 0]), line([10, 0, 0], [10, 5, 0]), line([10, 5, 0], [0, 5, 0]), line([0, 5, 0], [0, 0, 0])]],
};

const date = new Date(2026, 0, 2, 3, 4, 5);

function sections(text: string) {
  const lines = text.split('\r\n').slice(0, -1);
  const of = (s: string) => lines.filter((l) => l[72] === s);
  return { lines, S: of('S'), G: of('G'), D: of('D'), P: of('P'), T: of('T') };
}

describe('writeIges', () => {
  it('writes a trimmed rectangle face as eight entities in 80-column records', () => {
    const text = writeIges({ faces: [rectangle], curves: [], fileName: 'Teil;1,a', date });
    expectGolden('rectangle.igs', text);
    const s = sections(text);
    expect(text.endsWith('\r\n')).toBe(true);
    for (const l of s.lines) expect(l).toHaveLength(80);
    expect(s.D).toHaveLength(16);
    expect(s.D.filter((_, i) => i % 2 === 0).map((l) => Number(l.slice(0, 8)))).toEqual([128, 126, 126, 126, 126, 102, 142, 144]);
    expect(s.D[0].slice(64, 72)).toBe('00010000');
    expect(s.D[14].slice(64, 72)).toBe('00000000');
    expect(s.T[0].slice(0, 32)).toBe(`S      1G${String(s.G.length).padStart(7)}D     16P${String(s.P.length).padStart(7)}`);
    const global = s.G.map((l) => l.slice(0, 72).trimEnd()).join('');
    expect(global).toContain(',8HTeil_1_a,');
    expect(global.match(/15H(\d{8}\.\d{6})/g)).toEqual(['15H20260102.030405', '15H20260102.030405']);
    expect(global.endsWith(';')).toBe(true);
    // The trimmed surface points at the surface (DE 1) and at its curve on surface (DE 13).
    const p144 = s.P.filter((l) => Number(l.slice(64, 72)) === 15).map((l) => l.slice(0, 64).trim()).join('');
    expect(p144).toBe('144,1,1,0,13;');
  });

  it('writes free curves as independent 126 entities on their planes', () => {
    const text = writeIges({
      faces: [],
      curves: [
        { curve: { type: 'line', a: [0, 0], b: [10, 0] }, plane: { kind: 'xz', offset: 7 } },
        { curve: { type: 'circle', center: [0, 0], radius: 2 }, plane: { kind: 'xy', offset: 0 } },
      ],
      fileName: 'x',
      date,
    });
    const s = sections(text);
    expect(s.D).toHaveLength(4);
    expect(s.D[0].slice(64, 72)).toBe('00000000');
    const params = (de: number) =>
      s.P.filter((l) => Number(l.slice(64, 72)) === de)
        .map((l) => l.slice(0, 64).trimEnd())
        .join('')
        .split(/[,;]/);
    const lineParams = params(1);
    expect(lineParams.slice(0, 7)).toEqual(['126', '1', '1', '0', '0', '1', '0']);
    // Poles in world coordinates: the xz plane at offset 7 carries y = 7.
    expect(lineParams.slice(13, 19)).toEqual(['0', '7', '0', '10', '7', '0']);
    const circle = params(3);
    expect(circle.slice(0, 7)).toEqual(['126', '8', '2', '0', '1', '0', '0']);
    expect(circle).toContain('0.70710678118655');
  });

  it('keeps a long file name whole across lines and never splits a number', () => {
    const name = 'Sehr langer Projektname '.repeat(6);
    const text = writeIges({ faces: [], curves: [], fileName: name, date });
    const s = sections(text);
    for (const l of s.lines) expect(l).toHaveLength(80);
    const global = s.G.map((l) => l.slice(0, 72)).join('');
    expect(global).toContain(`${name.length}H${name}`);
  });

  it('formats reals and Hollerith strings', () => {
    const reals: [number, string][] = [
      [0, '0'],
      [3, '3'],
      [-2.5, '-2.5'],
      [1e-15, '0.0'],
      [NaN, '0.0'],
      [1e21, '1.0E+21'],
      [1.5e-10, '1.5E-10'],
      [Math.PI, '3.1415926535898'],
      [0.1 + 0.2, '0.3'],
    ];
    for (const [v, t] of reals) expect(igesReal(v)).toBe(t);
    expect(igesHollerith('Größe ä€')).toBe('11HGroesse ae_');
  });

  it('writes the faces of a kernel solid with inner loops', async () => {
    const { readFileSync } = await import('node:fs');
    const { join } = await import('node:path');
    const faces: NurbsFace[] = JSON.parse(readFileSync(join(__dirname, 'testdata', 'plate-with-hole.faces.json'), 'utf8'));
    const s = sections(writeIges({ faces, curves: [], fileName: 'Platte', date }));
    const curves = faces.reduce((n, f) => n + f.loops.reduce((m, l) => m + l.length, 0), 0);
    const loops = faces.reduce((n, f) => n + f.loops.length, 0);
    expect(s.D).toHaveLength(2 * (2 * faces.length + curves + 2 * loops));
    for (const l of s.lines) expect(l).toHaveLength(80);
    // The top face holds the hole: its 144 counts one inner loop.
    const withHole = s.D.filter((l, i) => i % 2 === 0 && l.startsWith('     144'));
    expect(withHole).toHaveLength(faces.length);
    const p144 = s.P.filter((l) => l.startsWith('144,')).map((l) => l.slice(0, 64).trim().split(',')[3]);
    expect(p144.filter((n) => n === '1')).toHaveLength(2);
  });

  it('writes a thousand faces of 30 x 30 poles: no writer step depends on the call stack', () => {
    const n = 30;
    const knots = [0, 0, 0, 0, ...Array.from({ length: n - 4 }, (_, i) => i + 1), n - 3, n - 3, n - 3, n - 3];
    const face = (k: number): NurbsFace => {
      const poles: number[] = [];
      for (let v = 0; v < n; v++) for (let u = 0; u < n; u++) poles.push(u + Math.cos(v) / 7, v + Math.sin(u) / 7, k + Math.sin(u + v) / 10);
      const top = n - 3;
      const edge = (a: number[], b: number[]) => line([...a, k], [...b, k]);
      return {
        surface: { degreeU: 3, degreeV: 3, knotsU: knots, knotsV: knots, nu: n, nv: n, poles },
        loops: [[edge([0, 0], [top, 0]), edge([top, 0], [top, top]), edge([top, top], [0, top]), edge([0, top], [0, 0])]],
      };
    };
    const faces = Array.from({ length: 1000 }, (_, k) => face(k));
    const s = sections(writeIges({ faces, curves: [], fileName: 'gross', date }));
    expect(s.D).toHaveLength(2 * 1000 * 8);
    expect(s.T[0].slice(16, 24)).toBe(`D${String(16000).padStart(7)}`);
    expect(s.P.length).toBeGreaterThan(500_000);
    expect(s.P.at(-1)?.slice(73)).toBe(String(s.P.length).padStart(7));
  }, 120_000);

  it('writes a face with an empty outer loop as bounded by its whole surface', () => {
    const s = sections(writeIges({ faces: [{ ...rectangle, loops: [[]] }], curves: [], fileName: 'x', date }));
    // The surface and the trimmed surface alone; outer boundary type 0, no loop, no pointer.
    expect(s.D.map((l) => l.slice(0, 8).trim())).toEqual(['128', '128', '144', '144']);
    expect(s.P.at(-1)?.slice(0, 64).trim()).toBe('144,1,0,0,0;');
  });

  it('refuses inconsistent face data', () => {
    const bad: NurbsFace = { ...rectangle, surface: { ...rectangle.surface, knotsU: [0, 1] } };
    expect(() => writeIges({ faces: [bad], curves: [], fileName: 'x', date })).toThrow(igesBadFaceText);
  });
});
