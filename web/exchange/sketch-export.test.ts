import { describe, expect, it } from 'vitest';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import type { Vec2 } from '../geometry/vec';
import { expectGolden } from './testing/golden';
import type { SketchExportData } from './sketch-export';
import { collectSketchStrokes, sketchCadColor, sketchStrokeColor } from './sketch-export';
import type { SketchCanvas, SketchPainter } from './sketch-image';
import { imageTooLargeText, renderSketchImage, sketchImageSize } from './sketch-image';
import { writeSketchPdf } from './sketch-pdf';
import { writeSketchSvg } from './sketch-svg';

const layer = (id: string, name: string, extra: Partial<DrawingLayer> = {}): DrawingLayer => ({
  id,
  name,
  color: '#ffffff',
  visible: true,
  locked: false,
  kind: 'cad',
  ...extra,
});

const stroke = (id: string, layerId: string, points: Vec2[], extra: Partial<Entity> = {}, brush = 'felt'): Entity => ({
  id,
  layerId,
  plane: { kind: 'xy', offset: 0 },
  curve: { type: 'polyline', points, closed: false },
  sketch: { brush, color: '#ff0000', opacity: 0.5, width: 2, pressure: [] },
  ...extra,
});

describe('collectSketchStrokes', () => {
  it('adjusts light strokes on white and white CAD layers off the dark background', () => {
    const cases: [string, 'dark' | 'white' | 'transparent', string][] = [
      ['#ffffff', 'white', '#000000'],
      ['#e0e0e0', 'white', '#1f1f1f'],
      ['#ff0000', 'white', '#ff0000'],
      ['#c0c0c0', 'white', '#c0c0c0'],
      ['#ffffff', 'dark', '#ffffff'],
      ['#ffffff', 'transparent', '#ffffff'],
    ];
    for (const [color, bg, out] of cases) expect(sketchStrokeColor(color, bg)).toBe(out);
    expect(sketchCadColor('#FFFFFF', 'transparent')).toBe('#000000');
    expect(sketchCadColor('#ffffff', 'white')).toBe('#000000');
    expect(sketchCadColor('#ffffff', 'dark')).toBe('#ffffff');
  });

  it('takes visible top-view strokes in layer order and grows the bounds by the margin', () => {
    const layers = [layer('a', 'Ebene 1'), layer('b', 'Ebene 2'), layer('h', 'Versteckt', { visible: false })];
    const entities: Entity[] = [
      stroke('1', 'b', [[0, 0], [10, 0]]),
      stroke('2', 'a', [[0, 0], [0, 10]], {}, 'chalk'),
      stroke('3', 'h', [[0, 0], [50, 0]]),
      stroke('4', 'a', [[0, 0], [50, 0]], { plane: { kind: 'xz', offset: 0 } }),
      { id: '5', layerId: 'a', plane: { kind: 'xy', offset: 0 }, curve: { type: 'line', a: [0, 0], b: [100, 0] } },
    ];
    const data = collectSketchStrokes(entities, layers, { background: 'dark', includeCad: false });
    expect(data.strokes.map((s) => s.layer.name)).toEqual(['Ebene 1', 'Ebene 2']);
    expect(data.strokes[0].layered).toBe(true);
    expect(data.strokes[1].layered).toBe(false);
    expect(data.lines).toHaveLength(0);
    // The felt stroke is 2 mm wide with round caps: its outline reaches 1 mm past the ends at most.
    expect(data.max[0]).toBeLessThanOrEqual(10 + 1 + 5 + 1e-9);
    expect(data.min[1]).toBeLessThan(-5);
    const withCad = collectSketchStrokes(entities, layers, { background: 'white', includeCad: true, margin: 0 });
    expect(withCad.lines).toHaveLength(1);
    expect(withCad.lines[0].color).toBe('#000000');
    expect(withCad.max[0]).toBeCloseTo(100, 9);
    const empty = collectSketchStrokes([], layers, { background: 'dark', includeCad: false });
    expect([empty.min, empty.max]).toEqual([[-5, -5], [15, 15]]);
  });
});

const red = layer('a', 'Ebene 1');
const blue = layer('b', 'Ebene 2 & <Rand>', { color: '#0000ff' });
const data: SketchExportData = {
  strokes: [
    { layer: red, color: '#ff0000', opacity: 0.5, outlines: [[[0, 0], [10, 0], [10, 5]], [[1, 1], [2, 1], [2, 2]]], layered: false },
    { layer: blue, color: '#00ff00', opacity: 1, outlines: [[[0, 0], [3, 3], [0, 3]], [[5, 5], [6, 5], [6, 6]]], layered: true },
    { layer: red, color: '#ff0000', opacity: 0.5, outlines: [[[-1.23456, 0.00001], [0, -2], [1, 0]]], layered: false },
  ],
  lines: [{ layer: red, color: '#000000', pts: [[0, 0], [20, 10]] }],
  min: [-5, -5],
  max: [25, 15],
};

describe('writeSketchSvg', () => {
  it('writes one Inkscape layer per drawing layer and a CAD layer', () => {
    const svg = writeSketchSvg(data, 'white');
    expectGolden('sketch-white.svg', svg);
    const labels = [...svg.matchAll(/inkscape:label="([^"]*)"/g)].map((m) => m[1]);
    expect(labels).toEqual(['Ebene 1', 'Ebene 2 &amp; &lt;Rand&gt;', 'CAD']);
    expect(svg.endsWith('</svg>\n')).toBe(true);
  });

  it('leaves out the background rectangle when transparent', () => {
    expect(writeSketchSvg(data, 'transparent')).not.toContain('<rect');
    expect(writeSketchSvg(data, 'dark')).toContain('fill="#101114"');
  });
});

describe('writeSketchPdf', () => {
  it('writes a graphics state per distinct opacity and a valid cross-reference table', () => {
    const pdf = writeSketchPdf(data, 'dark');
    expectGolden('sketch-dark.pdf', pdf);
    expect(pdf.startsWith('%PDF-1.4\n%Quarvel Skizze\n')).toBe(true);
    expect(/^[\x00-\x7f]*$/.test(pdf)).toBe(true);
    expect(pdf).toContain('/ExtGState << /G0 5 0 R /G1 6 0 R >>');
    expect(pdf).toContain('6 0 obj\n<< /Type /ExtGState /ca 1 /CA 1 >>');
    expect(pdf).not.toContain('7 0 obj');
    const startxref = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(pdf)?.[1]);
    expect(pdf.slice(startxref, startxref + 4)).toBe('xref');
    const entries = pdf.slice(startxref).split('\n').slice(3, 9);
    entries.forEach((e, i) => {
      expect(e).toMatch(/^\d{10} 00000 n $/);
      expect(pdf.slice(Number(e.slice(0, 10))).startsWith(`${i + 1} 0 obj\n`)).toBe(true);
    });
    const length = Number(/\/Length (\d+) >>\nstream\n/.exec(pdf)?.[1]);
    const start = pdf.indexOf('stream\n') + 7;
    expect(pdf.slice(start + length, start + length + 10)).toBe('\nendstream');
  });
});

describe('renderSketchImage', () => {
  it('limits the longest side to 16,000 pixels', () => {
    const wide: SketchExportData = { ...data, min: [0, 0], max: [2000, 100] };
    expect(sketchImageSize(wide, 300)).toMatchObject({ width: 16000, height: 800 });
    expect(sketchImageSize(data, 254)).toMatchObject({ scale: 10, width: 300, height: 200 });
    expect(sketchImageSize({ ...data, min: [0, 0], max: [0.001, 0.001] }, 72)).toMatchObject({ width: 1, height: 1 });
  });

  function recordingCanvas(blob: Blob | null) {
    const calls: string[] = [];
    const ctx: SketchPainter = {
      fillStyle: '',
      strokeStyle: '',
      globalAlpha: 1,
      lineWidth: 1,
      lineJoin: 'miter',
      lineCap: 'butt',
      fillRect: (...a) => calls.push(`fillRect ${a.join(' ')} ${String(ctx.fillStyle)}`),
      beginPath: () => calls.push('begin'),
      moveTo: (x, y) => calls.push(`M ${x} ${y}`),
      lineTo: (x, y) => calls.push(`L ${x} ${y}`),
      closePath: () => calls.push('close'),
      fill: (rule) => calls.push(`fill ${rule} ${String(ctx.fillStyle)} ${ctx.globalAlpha}`),
      stroke: () => calls.push(`stroke ${String(ctx.strokeStyle)} ${ctx.lineWidth} ${ctx.lineJoin}`),
    };
    const types: (string | undefined)[] = [];
    const canvas: SketchCanvas = {
      width: 0,
      height: 0,
      getContext: () => ctx,
      toBlob: (cb, type, quality) => {
        types.push(type, String(quality));
        cb(blob);
      },
    };
    return { canvas, calls, types };
  }

  it('paints strokes (layered ones outline by outline) and then CAD lines, a JPEG never transparent', async () => {
    const { canvas, calls, types } = recordingCanvas(new Blob([new Uint8Array([1, 2, 3])]));
    const bytes = await renderSketchImage(data, { dpi: 25.4, format: 'jpeg', quality: 0.8, background: 'transparent' }, () => canvas);
    expect([...bytes]).toEqual([1, 2, 3]);
    expect(types).toEqual(['image/jpeg', '0.8']);
    expect([canvas.width, canvas.height]).toEqual([30, 20]);
    expect(calls[0]).toBe('fillRect 0 0 30 20 #ffffff');
    expect(calls.filter((c) => c.startsWith('fill ')).map((c) => c.split(' ').slice(2).join(' '))).toEqual([
      '#ff0000 0.5',
      '#00ff00 1',
      '#00ff00 1',
      '#ff0000 0.5',
    ]);
    // Y turned downward: (0, 0) sits 15 pixels below the top edge.
    expect(calls).toContain('M 5 15');
    expect(calls[calls.length - 1]).toBe('stroke #000000 1 round');
  });

  it('reports a picture the platform cannot encode', async () => {
    const { canvas } = recordingCanvas(null);
    await expect(renderSketchImage(data, { dpi: 300, format: 'png', quality: 1, background: 'dark' }, () => canvas)).rejects.toThrow(
      imageTooLargeText,
    );
  });
});
