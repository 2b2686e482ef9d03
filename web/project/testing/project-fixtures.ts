// Test material for the project files: a drawing with every curve kind and
// every body kind, an undo history over it, and a CAM job.
import type { Body, TriangleMesh } from '../../document/body';
import type { Drawing } from '../../document/drawing';
import type { Entity } from '../../document/entity';
import type { HistorySnapshot } from '../../document/history';
import type { DrawingLayer } from '../../document/layer';
import type { CamJob } from '../../machining/cam-job';
import { defaultCamJob, newOperation } from '../../machining/cam-job';
import { makeTool } from '../../machining/tools';

/** A CAM job with one tool and two operations on it. */
export function sampleCamJob(): CamJob {
  const job = defaultCamJob();
  const tool = makeTool('endmill', 't-1', 1);
  return {
    ...job,
    operations: [newOperation('contour', tool, job.stock, 'op-1', 0), newOperation('pocket', tool, job.stock, 'op-2', 1)],
    tools: [tool],
  };
}

/** A B-rep text as the geometry kernel writes it (only its signature matters here). */
export const sampleBrep = 'DBRep_DrawableShape\n\nCASCADE Topology V1, (c) Matra-Datavision\nLocations 0\nCurve2ds 0\n';

/** A PNG's first bytes, enough to stand for a picture. */
export const pngBytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 1, 2, 3]);

/** A tetrahedron whose vertices are numbered in order of first use, as an STL reader merges them. */
export const tetrahedron: TriangleMesh = {
  positions: new Float32Array([0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10]),
  indices: new Uint32Array([0, 1, 2, 0, 3, 1, 1, 3, 2, 0, 2, 3]),
};

export const layers: DrawingLayer[] = [
  { id: 'L1', name: 'Kontur', color: '#ff6b5e', visible: true, locked: false, kind: 'cad' },
  { id: 'L2', name: 'Skizze', color: '#4fb0ff', visible: false, locked: true, kind: 'cad', opacity: 0.5 },
];

const top = { kind: 'xy' as const, offset: 0 };

/** One entity of each of the seven curve kinds, with stroke, dimension, paint and text on some. */
export const entities: Entity[] = [
  { id: 'e-line', layerId: 'L1', plane: top, curve: { type: 'line', a: [0, 0], b: [100, 0] } },
  {
    id: 'e-poly',
    layerId: 'L2',
    plane: { kind: 'xz', offset: 5 },
    curve: { type: 'polyline', points: [[0, 0], [10, 0], [10, 10]], closed: false },
    sketch: { brush: 'pencilHB', color: '#202020', opacity: 0.8, width: 1.5, pressure: [0.2, 0.5, 0.9] },
  },
  {
    id: 'e-dim',
    layerId: 'L1',
    plane: top,
    curve: { type: 'polyline', points: [[0, 0], [0, 5], [100, 5], [100, 0]], closed: false },
    dim: 'linear',
  },
  { id: 'e-arc', layerId: 'L1', plane: top, curve: { type: 'arc', center: [5, 5], radius: 3, start: 0.5, sweep: -2 } },
  {
    id: 'e-circle',
    layerId: 'L1',
    plane: { kind: 'yz', offset: 0, xf: [1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0] },
    curve: { type: 'circle', center: [0, 0], radius: 12 },
    fill: '#ffcc00',
    fillOpacity: 0.4,
    stroke: 'none',
    group: 'g1',
  },
  {
    id: 'e-ellipse',
    layerId: 'L1',
    plane: top,
    curve: { type: 'ellipse', center: [0, 0], rx: 20, ry: 8, rotation: 0.2, start: 0, sweep: Math.PI },
    hole: true,
    group: 'g1',
  },
  {
    id: 'e-nurbs',
    layerId: 'L1',
    plane: top,
    curve: { type: 'nurbs', degree: 2, points: [[0, 0], [5, 10], [10, 0]], knots: [0, 0, 0, 1, 1, 1], weights: [1, 2, 1] },
    text: { value: 'Hallo', font: 'Inter', height: 5, align: 'center', spacing: 1.2 },
  },
  {
    id: 'e-polycurve',
    layerId: 'L2',
    plane: top,
    curve: {
      type: 'polycurve',
      segments: [
        { type: 'line', a: [0, 0], b: [10, 0] },
        { type: 'arc', center: [10, 5], radius: 5, start: -Math.PI / 2, sweep: Math.PI },
      ],
    },
  },
];

export const bodies: Body[] = [
  { id: 'b-solid', layerId: 'L1', name: 'Würfel', kind: 'solid', brep: sampleBrep, xf: [1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0] },
  {
    id: 'b-mesh',
    layerId: 'L1',
    name: 'Netz',
    kind: 'mesh',
    mesh: tetrahedron,
    srf: { degree: 2, nu: 3, nv: 3, poles: Array.from({ length: 27 }, (_, i) => i), trim: null },
    group: 'g2',
  },
  {
    id: 'b-image',
    layerId: 'L2',
    name: 'Foto',
    kind: 'image',
    image: { src: `data:image/png;base64,${btoa(String.fromCharCode(...pngBytes))}`, mime: 'image/png', w: 40, h: 30 },
  },
];

export function sampleDrawing(): Drawing {
  return { layers, entities, bodies, currentLayerId: 'L2', currentSketchLayerId: null };
}

/**
 * Three undo steps and one redo step that share records the way the document's
 * snapshots do: unchanged entities, bodies and layer lists are the same objects.
 */
export function sampleHistory(): HistorySnapshot {
  const d = sampleDrawing();
  const renamed: DrawingLayer[] = [{ ...layers[0], name: 'Außenkontur' }, layers[1]];
  const state = (entityCount: number, bodyCount: number, layerList = d.layers): Drawing => ({
    layers: layerList,
    entities: d.entities.slice(0, entityCount),
    bodies: d.bodies.slice(0, bodyCount),
    currentLayerId: 'L1',
    currentSketchLayerId: null,
  });
  return {
    undo: [
      { label: 'Linie', state: state(0, 0) },
      { label: 'Kreis', state: state(5, 1) },
      { label: 'Ebene umbenennen', state: state(8, 2, renamed) },
    ],
    redo: [{ label: 'Löschen', state: { ...state(8, 3), entities: [d.entities[0], d.entities[7]] } }],
  };
}
