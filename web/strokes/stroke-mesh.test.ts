import { describe, expect, it } from 'vitest';
import { polygonSignedArea } from '../geometry/polygon';
import { strokeTriangles, strokeVertexStreams } from './stroke-mesh';
import { strokeOutlines } from './stroke-outlines';
import type { StrokePoint } from './stroke-point';

const wavy: StrokePoint[] = Array.from({ length: 80 }, (_, i) => [i * 0.5, 3 * Math.sin(i / 7), 0.2 + (i % 5) / 8]);

describe('strokeTriangles', () => {
  it('gives a single point a round dot of 16 triangles', () => {
    const tris = strokeTriangles([[5, 5, 0.5]], { brush: 'fineliner', width: 2 });
    expect(tris).toHaveLength(16 * 6);
    for (let i = 0; i < tris.length; i += 2) {
      const r = Math.hypot(tris[i] - 5, tris[i + 1] - 5);
      expect(r === 0 || Math.abs(r - 1) < 1e-12).toBe(true);
    }
  });

  it('gives a band two triangles per segment and half-round caps of 8 at both ends', () => {
    const pts: StrokePoint[] = [[0, 0, 0.5], [10, 0, 0.5], [20, 0, 0.5]];
    const tris = strokeTriangles(pts, { brush: 'fineliner', width: 1 });
    expect(tris.length / 6).toBe(2 * 2 + 8 + 8);
    // the whole band covers the stadium 20 × 1 with round ends
    let area = 0;
    for (let i = 0; i < tris.length; i += 6) {
      area += Math.abs((tris[i + 2] - tris[i]) * (tris[i + 5] - tris[i + 1]) - (tris[i + 4] - tris[i]) * (tris[i + 3] - tris[i + 1])) / 2;
    }
    const capArea = 8 * 0.5 * 0.25 * Math.sin(Math.PI / 8);
    expect(area).toBeCloseTo(20 * 1 + 2 * capArea, 9);
  });

  it('gives byte-identical meshes for identical input, textured or not', () => {
    for (const brush of ['ink', 'oil', 'spray', 'chalk', 'watercolor', 'dashed']) {
      const style = { brush, width: 2 };
      const a = new Float64Array(strokeTriangles(wavy, style));
      const b = new Float64Array(strokeTriangles(wavy.map((p) => [...p] as StrokePoint), style));
      expect(Buffer.from(b.buffer).equals(Buffer.from(a.buffer))).toBe(true);
    }
  });
});

describe('strokeOutlines', () => {
  it('gives a single point a 16-point circle and a band both sides with 7-point caps', () => {
    const dot = strokeOutlines([[1, 1, 0.5]], { brush: 'fineliner', width: 2 });
    expect(dot).toHaveLength(1);
    expect(dot[0]).toHaveLength(16);
    expect(dot[0][4][0]).toBeCloseTo(1, 12);
    expect(dot[0][4][1]).toBeCloseTo(2, 12);
    const band = strokeOutlines(wavy, { brush: 'fineliner', width: 1 });
    expect(band).toHaveLength(1);
    expect(band[0]).toHaveLength(2 * wavy.length + 14);
    // forwards along the left side and back along the right: clockwise, and simple
    // enough that its area is about length × width
    expect(polygonSignedArea(band[0])).toBeLessThan(0);
    expect(Math.abs(polygonSignedArea(band[0]))).toBeGreaterThan(40);
  });

  it('gives one outline per part, dots as their rings', () => {
    const parts = strokeOutlines(wavy, { brush: 'chalk', width: 3 });
    expect(parts.length).toBeGreaterThan(10);
    expect(parts.every((ring) => ring.length === 5)).toBe(true);
  });
});

describe('strokeVertexStreams', () => {
  it('carries uv, pressure, across and along for every vertex of one band', () => {
    const streams = strokeVertexStreams(wavy, { brush: 'pencil2B', width: 0.55 });
    const vertices = streams.press.length;
    expect(vertices).toBe(3 * (4 * (wavy.length - 1) + 16));
    expect(streams.uv).toHaveLength(2 * vertices);
    expect(streams.across).toHaveLength(vertices);
    expect(streams.along).toHaveLength(vertices);
    expect(new Set(streams.across)).toEqual(new Set([0, 1]));
    expect(Math.max(...streams.along)).toBeCloseTo(
      wavy.reduce((s, p, i) => (i === 0 ? 0 : s + Math.hypot(p[0] - wavy[i - 1][0], p[1] - wavy[i - 1][1])), 0),
      9,
    );
    // centre-line vertices sit exactly on stroke points and carry that point's pressure
    const k = 10 * 6 * 2 + 1;
    expect([streams.uv[2 * k], streams.uv[2 * k + 1]]).toEqual([wavy[10][0], wavy[10][1]]);
    expect(streams.press[k]).toBe(wavy[10][2]);
  });

  it('gives a single point a dot of 16 triangles', () => {
    const streams = strokeVertexStreams([[0, 0, 2]], { brush: 'pencilHB', width: 1 });
    expect(streams.press).toHaveLength(48);
    expect(streams.press.every((c) => c === 1)).toBe(true);
  });
});
