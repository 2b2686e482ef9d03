// The 2D pathfinder: polygon booleans over filled areas of one plane, bottom
// area first, as an illustration program combines overlapping shapes.
import polygonClipping, { type MultiPolygon, type Polygon, type Ring } from 'polygon-clipping';
import type { Vec2 } from '../geometry/vec';
import { polygonSignedArea } from '../geometry/polygon';

export type PathfinderOp = 'divide' | 'unite' | 'minusFront' | 'intersect' | 'exclude';

export const pathfinderOps: readonly PathfinderOp[] = ['divide', 'unite', 'minusFront', 'intersect', 'exclude'];

export const pathfinderOpLabels: Readonly<Record<PathfinderOp, string>> = {
  divide: 'Teilen',
  unite: 'Vereinen',
  minusFront: 'Vorne abziehen',
  intersect: 'Schnittmenge 2D',
  exclude: 'Ausschließen',
};

/** An input area: its outer ring first, then its holes; rings may be open or closed. */
export interface PathfinderArea {
  readonly rings: readonly (readonly Vec2[])[];
  readonly fill?: string;
  readonly fillOpacity?: number;
  readonly stroke?: string;
}

/** A result area; rings are open (the closing point is not repeated). Its fill,
 * fill opacity and outline all come from one source area. */
export interface PathfinderResult {
  readonly outer: Vec2[];
  readonly holes: Vec2[][];
  readonly fill?: string;
  readonly fillOpacity?: number;
  readonly stroke?: string;
}

/** Outer rings and holes smaller than this (mm², absolute shoelace area) are dropped. */
export const minimumRingArea = 1e-4;

interface Style {
  readonly fill?: string;
  readonly fillOpacity?: number;
  readonly stroke?: string;
}

const styleOf = (a: PathfinderArea): Style => ({ fill: a.fill, fillOpacity: a.fillOpacity, stroke: a.stroke });

function closedRing(ring: readonly Vec2[]): Ring {
  const out: Ring = ring.map((p): [number, number] => [p[0], p[1]]);
  const first = out[0];
  const last = out[out.length - 1];
  if (first && (first[0] !== last[0] || first[1] !== last[1])) out.push([first[0], first[1]]);
  return out;
}

const polygonOf = (a: PathfinderArea): Polygon => a.rings.filter((r) => r.length > 0).map(closedRing);

export function ringArea(ring: readonly (readonly number[])[]): number {
  return Math.abs(polygonSignedArea(ring));
}

function openRing(ring: Ring): Vec2[] {
  const pts = ring.map((p): Vec2 => [p[0], p[1]]);
  if (pts.length > 1) {
    const a = pts[0];
    const b = pts[pts.length - 1];
    if (a[0] === b[0] && a[1] === b[1]) pts.pop();
  }
  return pts;
}

/** The library passes non-finite input through as nulls: such a result must not become geometry. */
function requireFinite(mp: MultiPolygon): void {
  for (const polygon of mp) {
    for (const ring of polygon) {
      for (const p of ring) if (!Number.isFinite(p[0]) || !Number.isFinite(p[1])) throw new Error('Ungültige Koordinate');
    }
  }
}

function resultAreas(mp: MultiPolygon, style: Style): PathfinderResult[] {
  requireFinite(mp);
  const out: PathfinderResult[] = [];
  for (const polygon of mp) {
    const outer = polygon[0];
    if (!outer || ringArea(outer) < minimumRingArea) continue;
    const holes = polygon.slice(1).filter((h) => ringArea(h) >= minimumRingArea).map(openRing);
    const area: { -readonly [K in keyof PathfinderResult]: PathfinderResult[K] } = { outer: openRing(outer), holes };
    if (style.fill) {
      area.fill = style.fill;
      if (style.fillOpacity !== undefined) area.fillOpacity = style.fillOpacity;
    }
    if (style.stroke) area.stroke = style.stroke;
    out.push(area);
  }
  return out;
}

function divide(areas: readonly PathfinderArea[]): PathfinderResult[] {
  let pieces: { mp: MultiPolygon; style: Style }[] = [];
  for (const area of areas) {
    const polygon = polygonOf(area);
    const style = styleOf(area);
    const next: { mp: MultiPolygon; style: Style }[] = [];
    for (const piece of pieces) {
      const outside = polygonClipping.difference(piece.mp, polygon);
      if (outside.length > 0) next.push({ mp: outside, style: piece.style });
      const inside = polygonClipping.intersection(piece.mp, polygon);
      if (inside.length > 0) next.push({ mp: inside, style });
    }
    const rest =
      pieces.length === 0
        ? [polygon]
        : polygonClipping.difference(polygon, polygonClipping.union(pieces[0].mp, ...pieces.slice(1).map((p) => p.mp)));
    if (rest.length > 0) next.push({ mp: rest, style });
    pieces = next;
  }
  return pieces.flatMap((p) => resultAreas(p.mp, p.style));
}

/** Combines the areas (bottom first). Throws what the polygon library throws. */
export function pathfinderCombine(op: PathfinderOp, areas: readonly PathfinderArea[]): PathfinderResult[] {
  if (areas.length === 0) return [];
  if (op === 'divide') return divide(areas);
  const polygons = areas.map(polygonOf);
  const [first, ...rest] = polygons;
  switch (op) {
    case 'unite':
      return resultAreas(polygonClipping.union(first, ...rest), styleOf(areas[areas.length - 1]));
    case 'intersect':
      return resultAreas(polygonClipping.intersection(first, ...rest), styleOf(areas[areas.length - 1]));
    case 'exclude':
      return resultAreas(polygonClipping.xor(first, ...rest), styleOf(areas[areas.length - 1]));
    case 'minusFront':
      return resultAreas(polygonClipping.difference(first, ...rest), styleOf(areas[0]));
  }
}
