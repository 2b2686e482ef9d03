import { describe, expect, it } from 'vitest';
import type { Entity } from '../document/entity';
import { bodyFiles, drawingJsonPieces, numbersPerPiece, readDrawingJson, readEntity, writeDrawingJson } from './drawing-json';
import { bodies, entities, sampleBrep, sampleDrawing } from './testing/project-fixtures';

const noFiles = () => undefined;
const top = { kind: 'xy', offset: 0 };
const line = { type: 'line', a: [0, 0], b: [1, 0] };

function drawingText(overrides: Record<string, unknown>): string {
  return JSON.stringify({
    format: 'pramo-cad-zeichnung',
    formatVersion: 1,
    einheit: 'mm',
    layers: [{ id: 'L1', name: 'A', color: '#ff0000', visible: true, locked: false, kind: 'cad' }],
    entities: [],
    bodies: [],
    currentLayerId: 'L1',
    currentSketchLayerId: null,
    ...overrides,
  });
}

const keep = (id: unknown) => id as string;

describe('drawing document', () => {
  it('reads back what it writes, bodies through their own files', () => {
    const drawing = sampleDrawing();
    const files = bodyFiles(drawing);
    expect([...files.keys()]).toEqual(['cad/koerper/b-solid.brep', 'cad/netze/b-mesh.stl', 'cad/bilder/b-image.png']);
    const text = writeDrawingJson(drawing);
    expect(text.split('\n')[1]).toBe(' "format": "pramo-cad-zeichnung",');
    const read = readDrawingJson(text, (name) => files.get(name));
    expect(read.skipped).toBe(0);
    expect(read.unreadable).toBe(false);
    expect(read.drawing).toEqual(drawing);
    expect(Object.keys(read.drawing.bodies[1])).toEqual(['id', 'layerId', 'name', 'kind', 'mesh', 'srf', 'group']);
    expect(Object.keys(JSON.parse(text).bodies[0])).toEqual(['id', 'layerId', 'name', 'kind', 'datei', 'lage']);
  });

  it('skips entities with bad curves, planes or strokes and counts them', () => {
    const stored: unknown[] = [
      { id: 'ok', layerId: 'L1', plane: top, curve: line },
      { id: 'r0', layerId: 'L1', plane: top, curve: { type: 'arc', center: [0, 0], radius: 0, start: 0, sweep: 1 } },
      { id: 'ab', layerId: 'L1', plane: { kind: 'ab', offset: 0 }, curve: line },
      {
        id: 'p5',
        layerId: 'L1',
        plane: top,
        curve: { type: 'polyline', points: [[0, 0], [1, 0], [2, 0], [3, 0], [4, 0]], closed: false },
        sketch: { brush: 'ink', color: '#000000', opacity: 1, width: 1, pressure: [1, 1, 1, 1] },
      },
      {
        id: 'cs',
        layerId: 'L1',
        plane: top,
        curve: { type: 'circle', center: [0, 0], radius: 1 },
        sketch: { brush: 'ink', color: '#000000', opacity: 1, width: 1, pressure: [1] },
      },
      { id: 'nan', layerId: 'L1', plane: top, curve: { type: 'line', a: [0, null], b: [1, 0] } },
      { id: 'pc', layerId: 'L1', plane: top, curve: { type: 'polycurve', segments: [{ type: 'polycurve', segments: [line] }] } },
      { id: 'nk', layerId: 'L1', plane: top, curve: { type: 'nurbs', degree: 2, points: [[0, 0], [1, 1], [2, 0]], knots: [0, 0, 1, 1] } },
      { id: 'sp', layerId: 'L1', plane: top, curve: { type: 'spline', points: [] } },
      // Curves that lack a field: each is one skipped object, never a drawing that fails to open.
      { id: 'nb', layerId: 'L1', plane: top, curve: { type: 'line', a: [0, 0] } },
      { id: 'a3', layerId: 'L1', plane: top, curve: { type: 'line', a: [0, 0, 0], b: [1, 0] } },
      { id: 'nc', layerId: 'L1', plane: top, curve: { type: 'arc', radius: 2, start: 0, sweep: 1 } },
      { id: 'rn', layerId: 'L1', plane: top, curve: { type: 'arc', center: [0, 0], radius: -2, start: 0, sweep: 1 } },
      { id: 'np', layerId: 'L1', plane: top, curve: { type: 'nurbs', degree: 1, knots: [0, 0, 1, 1] } },
      { id: 'nn', layerId: 'L1', plane: top, curve: { type: 'nurbs', degree: 1, points: [[0, 0], [1, 1]] } },
      { id: 'nd', layerId: 'L1', plane: top, curve: { type: 'nurbs', degree: 3, points: [[0, 0], [1, 1]], knots: [0, 0, 1, 1] } },
      { id: 'pn', layerId: 'L1', plane: top, curve: { type: 'polycurve', segments: [line, { type: 'line', b: [1, 0] }] } },
      { id: 'far', layerId: 'L1', plane: top, curve: { type: 'line', a: [0, 0], b: [1e300, 0] } },
      { id: 'big', layerId: 'L1', plane: top, curve: { type: 'circle', center: [0, 0], radius: 1e40 } },
      { id: 'off', layerId: 'L1', plane: { kind: 'xy', offset: 1e300 }, curve: line },
      'kein Objekt',
    ];
    const read = readDrawingJson(drawingText({ entities: stored }), noFiles);
    expect(read.drawing.entities.map((e) => e.id)).toEqual(['ok']);
    expect(read.skipped).toBe(stored.length - 1);
  });

  it('repairs what it can of an entity', () => {
    const cases: [Record<string, unknown>, Partial<Entity> | null][] = [
      [{ dim: 'linear', curve: line }, { dim: undefined }],
      [{ dim: 'radius', curve: { type: 'polyline', points: [[0, 0], [1, 1]], closed: false } }, { dim: 'radius' }],
      [{ fill: 'red', fillOpacity: 3, stroke: '#00ff00', hole: 'ja' }, { fill: undefined, fillOpacity: 1, stroke: '#00ff00', hole: undefined }],
      [{ text: { value: 'A', font: 'F', height: 0 } }, { text: undefined }],
      [{ text: { value: 'A', font: 'F', height: 2, align: 'justify', spacing: -1 } }, { text: { value: 'A', font: 'F', height: 2, align: 'left' } }],
      [{ plane: { kind: 'xy', offset: 1, xf: [1, 2, 3] } }, { plane: { kind: 'xy', offset: 1 } }],
      [{ group: '' }, { group: undefined }],
    ];
    for (const [overrides, expected] of cases) {
      const e = readEntity({ id: 'x', layerId: 'L1', plane: top, curve: line, ...overrides }, keep);
      expect(e).not.toBeNull();
      for (const [key, value] of Object.entries(expected ?? {})) expect(e?.[key as keyof Entity]).toEqual(value);
    }
    expect(readEntity({ layerId: 'L1', plane: top, curve: line }, keep)?.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('maps stroke brushes to known ones', () => {
    const stroke = (brush: string) =>
      readEntity(
        { id: 's', layerId: 'L1', plane: top, curve: line, sketch: { brush, color: '#123456', opacity: 2, width: 1, pressure: [0.5, 0.5] } },
        keep,
      )?.sketch;
    expect(stroke('BLEISTIFT')?.brush).toBe('graphite');
    expect(stroke('myPencil')?.brush).toBe('graphite');
    expect(stroke('Zauberstab')?.brush).toBe('felt');
    expect(stroke('watercolor')?.brush).toBe('watercolor');
    expect(stroke('ink')?.opacity).toBe(1);
  });

  it('rebuilds layers and sends references to missing layers to the first one', () => {
    const read = readDrawingJson(
      drawingText({
        layers: [{ id: 'A', opacity: 1, color: 'blau', visible: 0, locked: 'ja' }, { name: 'ohne id' }, { id: 'B', opacity: 0.25 }],
        entities: [{ id: 'e', layerId: 'fehlt', plane: top, curve: line }],
        currentLayerId: 'fehlt',
      }),
      noFiles,
    );
    expect(read.drawing.layers).toEqual([
      { id: 'A', name: 'Ebene', color: '#ffffff', visible: true, locked: false, kind: 'cad' },
      { id: 'B', name: 'Ebene', color: '#ffffff', visible: true, locked: false, kind: 'cad', opacity: 0.25 },
    ]);
    expect(read.drawing.entities[0].layerId).toBe('A');
    expect(read.drawing.currentLayerId).toBe('A');

    const none = readDrawingJson(drawingText({ layers: 'x', entities: [{ id: 'e', layerId: 'L1', plane: top, curve: line }] }), noFiles);
    expect(none.drawing.layers.map((l) => l.name)).toEqual(['Ebene 1']);
    expect(none.drawing.entities[0].layerId).toBe(none.drawing.layers[0].id);
  });

  it('skips body records whose file is missing or not what the kind needs', () => {
    const files = bodyFiles(sampleDrawing());
    const records = JSON.parse(writeDrawingJson(sampleDrawing())).bodies as Record<string, unknown>[];
    const fileAt = (name: string) => (name === 'cad/koerper/kaputt.brep' ? new TextEncoder().encode('kein BREP') : files.get(name));
    const stored = [
      ...records,
      { ...records[0], datei: 'cad/koerper/fehlt.brep' },
      { ...records[0], datei: 'cad/koerper/kaputt.brep' },
      { ...records[1], datei: 'cad/koerper/b-solid.brep' }, // a B-rep text is no STL
      { ...records[2], bild: { w: 0, h: 3, mime: 'image/png' } },
      { ...records[2], bild: { w: 4, h: 3, mime: 'image/gif' } },
      { ...records[0], kind: 'kurve' },
      { ...records[0], layerId: 7 },
    ];
    const read = readDrawingJson(drawingText({ layers: sampleDrawing().layers, bodies: stored }), fileAt);
    expect(read.drawing.bodies.map((b) => b.id)).toEqual(['b-solid', 'b-mesh', 'b-image']);
    expect(read.skipped).toBe(7);
  });

  it('reports a document that is no JSON object instead of opening it silently as empty', () => {
    for (const text of ['{"layers": [', '[1, 2]', '"Zeichnung"', '']) {
      const read = readDrawingJson(text, noFiles);
      expect(read.unreadable).toBe(true);
      expect(read.skipped).toBe(0);
      expect(read.drawing.entities).toEqual([]);
      expect(read.drawing.layers.map((l) => l.name)).toEqual(['Ebene 1']);
    }
  });

  it('keeps body files inside their folder and apart, whatever the ids', () => {
    const solid = bodies[0];
    const drawing = {
      ...sampleDrawing(),
      bodies: [
        { ...solid, id: '../../evil', brep: `${sampleBrep}1` },
        { ...solid, id: 'twin', brep: `${sampleBrep}2` },
        { ...solid, id: 'twin', brep: `${sampleBrep}3` },
        { ...solid, id: 'TWIN', brep: `${sampleBrep}4` },
        { ...solid, id: '', brep: `${sampleBrep}5` },
        { ...solid, id: 'Körper/ä', brep: `${sampleBrep}6` },
      ],
    };
    const files = bodyFiles(drawing);
    const names = [...files.keys()];
    expect(names).toHaveLength(6);
    for (const name of names) expect(name).toMatch(/^cad\/koerper\/[A-Za-z0-9_-]+\.brep$/);
    expect(new Set(names.map((n) => n.toLowerCase())).size).toBe(6);
    const read = readDrawingJson(writeDrawingJson(drawing), (name) => files.get(name));
    expect(read.drawing.bodies.map((b) => [b.id, b.brep])).toEqual(drawing.bodies.map((b) => [b.id, b.brep]));
  });

  it('writes every entity as the document holds it', () => {
    const stored = JSON.parse(writeDrawingJson(sampleDrawing()));
    expect(stored.entities).toEqual(JSON.parse(JSON.stringify(entities)));
    expect(stored.currentSketchLayerId).toBeNull();
    expect(stored.einheit).toBe('mm');
  });
});

describe('the drawing document written in pieces', () => {
  const stroke = (i: number, points: number): Entity => {
    const pts = Array.from({ length: points }, (_, j) => [i + j * 0.4, Math.sin(j / 8 + i) * 6] as [number, number]);
    return {
      id: `s-${i}`,
      layerId: 'L1',
      plane: { kind: 'xy', offset: 0 },
      curve: { type: 'polyline', points: pts, closed: false },
      sketch: { brush: 'felt', color: '#203040', opacity: 0.9, width: 1.2, pressure: pts.map((_, j) => 0.3 + (j % 10) / 20) },
    };
  };
  const lineAt = (i: number): Entity => ({ id: `l-${i}`, layerId: 'L1', plane: { kind: 'xy', offset: 0 }, curve: { type: 'line', a: [i, 0], b: [i, 1] } });
  /** Entities in a piece: each starts on a line of its own two levels deep (indent of one space). */
  const entitiesIn = (piece: string): number => piece.match(/^ {2}\{$/gm)?.length ?? 0;

  // A piece is the page's task between two pauses: a thousand strokes of 120 points are 8 MB of text.
  it.each([
    ['free-hand strokes of 120 points', Array.from({ length: 600 }, (_, i) => stroke(i, 120)), Math.floor(numbersPerPiece / (120 * 3))],
    ['lines', Array.from({ length: 2500 }, (_, i) => lineAt(i)), 1000],
    ['lines between strokes', Array.from({ length: 900 }, (_, i) => (i % 3 === 0 ? stroke(i, 120) : lineAt(i))), 320],
    ['one stroke heavier than a piece', [lineAt(0), stroke(1, 50_000), lineAt(2)], 1],
  ])('%s: the text of the whole document, in pieces of few entities', (_, list, most) => {
    const drawing = { ...sampleDrawing(), bodies: [], entities: list };
    const pieces = [...drawingJsonPieces(drawing)];
    const whole = { format: 'pramo-cad-zeichnung', formatVersion: 1, einheit: 'mm', layers: drawing.layers, entities: list, bodies: [], currentLayerId: drawing.currentLayerId, currentSketchLayerId: null };
    expect(pieces.join('')).toBe(JSON.stringify(whole, null, 1));
    // The first piece is the head with its layers.
    const counts = pieces.slice(1).map(entitiesIn);
    expect(counts.reduce((a, b) => a + b, 0)).toBe(list.length);
    expect(Math.max(...counts)).toBeLessThanOrEqual(most);
  });
});
