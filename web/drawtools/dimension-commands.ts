// The five dimension commands. A dimension stores only its defining points;
// lines, value and label position are derived from them every time.
import type { Curve2D } from '../geometry/curve';
import { type Vec2, vecDist } from '../geometry/vec';
import type { DimensionKind } from '../document/entity';
import { isGeometryEntity } from '../document/entity';
import { circlePointToward, dimensionGeometry, dimensionKindLabels } from '../viewing/dimension-geometry';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import { lineCurve } from './draw-support';

/** The drawn lines of a dimension, as preview curves. */
export function dimensionPreview(kind: DimensionKind, points: Vec2[]): Curve2D[] | undefined {
  const g = dimensionGeometry(kind, points);
  return g ? g.segments.map(([a, b]) => lineCurve(a, b)) : undefined;
}

/** "37,5°" for angles, a length in the display unit for everything else. */
export function dimensionValueText(ctx: CommandContext, kind: DimensionKind, value: number): string {
  return kind === 'angle' ? `${value.toFixed(1).replace('.', ',')}°` : ctx.fmt(value);
}

/** Adds the dimension as one step and reports its value. */
export function addDimension(ctx: CommandContext, kind: DimensionKind, points: Vec2[]): void {
  const g = dimensionGeometry(kind, points);
  if (!g || !ctx.plane) return;
  const label = dimensionKindLabels[kind];
  ctx.doc.addEntities([{ curve: { type: 'polyline', points, closed: false }, plane: ctx.plane, dim: kind }], label);
  ctx.message(`${label}: ${dimensionValueText(ctx, kind, g.value)}`);
}

async function runStraightDimension(ctx: CommandContext, kind: 'linear' | 'aligned'): Promise<void> {
  for (;;) {
    const a = await ctx.point('Erster Punkt des Maßes');
    const b = await ctx.point('Zweiter Punkt des Maßes', { base: a, preview: (p) => [lineCurve(a, p)] });
    if (vecDist(a, b) < 1e-9) {
      ctx.message('Die Punkte liegen aufeinander.', 'error');
      continue;
    }
    const c = await ctx.point(
      kind === 'linear' ? 'Lage der Maßlinie – darüber/darunter = waagrecht, daneben = senkrecht' : 'Lage der Maßlinie',
      { preview: (p) => dimensionPreview(kind, [a, b, p]) },
    );
    return addDimension(ctx, kind, [a, b, c]);
  }
}

async function runAngleDimension(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Scheitelpunkt des Winkels (Ecke)');
  const p1 = await ctx.point('Punkt auf dem ersten Schenkel', { base: c, preview: (p) => [lineCurve(c, p)] });
  const p2 = await ctx.point('Punkt auf dem zweiten Schenkel', {
    base: c,
    preview: (p) => [lineCurve(c, p1), lineCurve(c, p)],
  });
  const p3 = await ctx.point('Lage des Winkelbogens', { preview: (p) => dimensionPreview('angle', [c, p1, p2, p]) });
  addDimension(ctx, 'angle', [c, p1, p2, p3]);
}

async function runRadialDimension(ctx: CommandContext, kind: 'radius' | 'diameter'): Promise<void> {
  const picked = await ctx.pickCurve(
    'Kreis oder Bogen antippen',
    (e) => isGeometryEntity(e) && (e.curve.type === 'circle' || e.curve.type === 'arc'),
  );
  const curve = picked.entity.curve;
  if (curve.type !== 'circle' && curve.type !== 'arc') return;
  // The dimension lies in the circle's plane, whatever an earlier input fixed.
  ctx.plane = picked.entity.plane;
  const { center, radius } = curve;
  const toward = (p: Vec2): Vec2[] => [center, circlePointToward(center, radius, p)];
  const p = await ctx.point('Richtung der Beschriftung', { preview: (q) => dimensionPreview(kind, toward(q)) });
  addDimension(ctx, kind, toward(p));
}

const dimension = (
  id: string,
  label: string,
  short: string,
  aliases: string[],
  run: (ctx: CommandContext) => Promise<void>,
): CommandDefinition => ({ id, label, short, aliases, group: 'draw', icon: id, run });

export const dimensionCommands: readonly CommandDefinition[] = [
  dimension('dimLinear', 'Maß', 'Linear', ['DL', 'DimLinear', 'Maß'], (ctx) => runStraightDimension(ctx, 'linear')),
  dimension('dimAligned', 'MaßSchräg', 'Schräg', ['DA', 'DimAligned', 'MaßSchräg'], (ctx) =>
    runStraightDimension(ctx, 'aligned'),
  ),
  dimension('dimAngle', 'Winkelmaß', 'Winkel', ['DW', 'DimAngle'], runAngleDimension),
  dimension('dimRadius', 'Radiusmaß', 'Radius', ['DRA', 'DimRadius'], (ctx) => runRadialDimension(ctx, 'radius')),
  dimension('dimDiameter', 'Durchmessermaß', 'Durchm.', ['DD', 'DimDiameter'], (ctx) =>
    runRadialDimension(ctx, 'diameter'),
  ),
];
