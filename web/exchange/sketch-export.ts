// The hand-drawn strokes of the top view as filled outlines, gathered once for
// every sketch writer (SVG, PDF, pictures), optionally with the construction
// lines. Millimetres throughout.
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import { curveBounds, tessellateCurve } from '../geometry/tessellate';
import { xfIsIdentity } from '../geometry/transform';
import type { Vec2 } from '../geometry/vec';
import { sortByLayerOrder } from '../document/drawing';
import type { Entity } from '../document/entity';
import type { DrawingLayer } from '../document/layer';
import { isLayeredBrush } from '../strokes/brushes';
import { strokeOutlines } from '../strokes/stroke-outlines';
import { defaultPressure } from '../strokes/stroke-point';

export type SketchBackground = 'dark' | 'white' | 'transparent';

export const backgroundColors: Readonly<Record<Exclude<SketchBackground, 'transparent'>, string>> = {
  dark: '#101114',
  white: '#ffffff',
};

export interface SketchExportStroke {
  readonly layer: DrawingLayer;
  /** "#rrggbb" */
  readonly color: string;
  readonly opacity: number;
  /** Closed polygons. */
  readonly outlines: readonly (readonly Vec2[])[];
  /** Outlines are painted one by one, so overlaps build up colour. */
  readonly layered: boolean;
}

export interface SketchExportLine {
  readonly layer: DrawingLayer;
  readonly color: string;
  readonly pts: readonly Vec2[];
}

export interface SketchExportData {
  readonly strokes: readonly SketchExportStroke[];
  readonly lines: readonly SketchExportLine[];
  /** The bounds grown by the margin. */
  readonly min: Vec2;
  readonly max: Vec2;
}

export interface SketchCollectOptions {
  readonly background: SketchBackground;
  readonly includeCad: boolean;
  readonly margin?: number;
}

/** True for the top view: the xy plane without a tilt. */
export function isTopViewPlane(plane: Plane): boolean {
  return plane.kind === 'xy' && (plane.xf === undefined || xfIsIdentity(plane.xf));
}

/** On white, light greys (and white) turn into the matching dark grey, like pencil on paper. */
export function sketchStrokeColor(color: string, background: SketchBackground): string {
  if (background !== 'white') return color;
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  if (!m) return color;
  const c = [m[1], m[2], m[3]].map((h) => parseInt(h, 16));
  const lo = Math.min(...c);
  if (Math.max(...c) - lo > 24 || lo < 200) return color;
  const g = (255 - Math.round((c[0] + c[1] + c[2]) / 3)).toString(16).padStart(2, '0');
  return `#${g}${g}${g}`;
}

/** White construction layers are drawn black on every background but the dark one. */
export function sketchCadColor(color: string, background: SketchBackground): string {
  return background !== 'dark' && color.toLowerCase() === '#ffffff' ? '#000000' : color;
}

function strokePath(curve: Curve2D): Vec2[] {
  if (curve.type === 'polyline') return curve.points;
  if (curve.type === 'line') return [curve.a, curve.b];
  // Strokes are polylines; anything else is followed along its tessellation.
  return tessellateCurve(curve, 0.02).pts;
}

export function collectSketchStrokes(
  entities: readonly Entity[],
  layers: readonly DrawingLayer[],
  options: SketchCollectOptions,
): SketchExportData {
  const margin = options.margin ?? 5;
  const byId = new Map(layers.map((l) => [l.id, l]));
  const strokes: SketchExportStroke[] = [];
  const lines: SketchExportLine[] = [];
  const min: Vec2 = [Infinity, Infinity];
  const max: Vec2 = [-Infinity, -Infinity];
  const grow = (p: Vec2) => {
    if (p[0] < min[0]) min[0] = p[0];
    if (p[1] < min[1]) min[1] = p[1];
    if (p[0] > max[0]) max[0] = p[0];
    if (p[1] > max[1]) max[1] = p[1];
  };
  for (const e of sortByLayerOrder(entities, layers)) {
    const layer = byId.get(e.layerId);
    if (!layer || !layer.visible || !isTopViewPlane(e.plane)) continue;
    const sketch = e.sketch;
    if (sketch) {
      const path = strokePath(e.curve);
      const points = path.map((p, i): [number, number, number] => [p[0], p[1], sketch.pressure[i] ?? defaultPressure]);
      const outlines = strokeOutlines(points, { brush: sketch.brush, width: sketch.width });
      for (const o of outlines) for (const p of o) grow(p);
      strokes.push({
        layer,
        color: sketchStrokeColor(sketch.color, options.background),
        opacity: sketch.opacity,
        outlines,
        layered: isLayeredBrush(sketch.brush),
      });
    } else if (options.includeCad) {
      lines.push({ layer, color: sketchCadColor(layer.color, options.background), pts: tessellateCurve(e.curve, 0.02).pts });
      const b = curveBounds(e.curve);
      grow(b.min);
      grow(b.max);
    }
  }
  if (min[0] > max[0]) {
    min[0] = min[1] = 0;
    max[0] = max[1] = 10;
  }
  return { strokes, lines, min: [min[0] - margin, min[1] - margin], max: [max[0] + margin, max[1] + margin] };
}
