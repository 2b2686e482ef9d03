// Line, polyline and control-point curve.
import type { Curve2D } from '../geometry/curve';
import { closedNurbs, openNurbs } from '../geometry/nurbs';
import { type Vec2, vecDist } from '../geometry/vec';
import type { CommandContext } from '../commands/command-context';
import { addCurve, lineCurve, refuse, zeroTolerance } from './draw-support';
import { collectPolylinePoints } from './polyline-points';

export async function runLine(ctx: CommandContext): Promise<void> {
  const a = await ctx.point('Startpunkt der Linie');
  const b = await ctx.point('Endpunkt der Linie', { base: a, preview: (p) => [lineCurve(a, p)] });
  if (vecDist(a, b) < zeroTolerance) return refuse(ctx, 'Linie hat keine Länge.');
  addCurve(ctx, lineCurve(a, b), 'Linie');
}

/** Two open points are a line; otherwise a polyline that never repeats its first point. */
export function polylineFrom(points: Vec2[], closed: boolean): Curve2D | null {
  if (points.length < 2) return null;
  if (points.length === 2 && !closed) return lineCurve(points[0], points[1]);
  return { type: 'polyline', points, closed };
}

export async function runPolyline(ctx: CommandContext): Promise<void> {
  const { pts, closed } = await collectPolylinePoints(
    ctx,
    'Polylinie',
    (points, c) => (points.length >= 2 ? { type: 'polyline', points, closed: c } : null),
    3,
  );
  const curve = polylineFrom(pts, closed);
  if (curve) addCurve(ctx, curve, 'Polylinie');
}

/** The control points as a cubic B-spline: periodic when closed, else clamped. */
export function controlPointCurve(points: Vec2[], closed: boolean): Curve2D | null {
  if (points.length < 2) return null;
  return closed && points.length >= 3 ? closedNurbs(points, 3) : openNurbs(points, 3);
}

export async function runCurve(ctx: CommandContext): Promise<void> {
  const { pts, closed } = await collectPolylinePoints(ctx, 'Kurve (Kontrollpunkte)', controlPointCurve, 3);
  const curve = controlPointCurve(pts, closed);
  if (curve) addCurve(ctx, curve, 'Kurve');
}
