// Rectangle, regular polygon and star.
import type { Polyline2D } from '../geometry/curve';
import { rectangleFromCenter, rectangleFromCorners, rectangleFromSize, regularPolygon, starPolygon } from '../geometry/shapes';
import { type Vec2, vecDist, vecPolar } from '../geometry/vec';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import { addCurve, lineCurve, refuse, zeroTolerance } from './draw-support';

export async function runRectangle(ctx: CommandContext): Promise<void> {
  let centre = false;
  let first: Vec2;
  for (;;) {
    const r = await ctx.getPoint({
      prompt: centre ? 'Mittelpunkt des Rechtecks' : 'Erste Ecke des Rechtecks',
      options: [{ key: 'center', label: centre ? 'Ecke' : 'Mitte' }],
    });
    if (r.t === 'point') {
      first = r.p;
      break;
    }
    if (r.t === 'option' && r.key === 'center') centre = !centre;
    else throw new CommandCancelled();
  }
  const byCorner = (p: Vec2): Polyline2D => (centre ? rectangleFromCenter(first, p) : rectangleFromCorners(first, p));
  const bySize = (w: number, h: number): Polyline2D =>
    centre ? rectangleFromCenter(first, [first[0] + w / 2, first[1] + h / 2]) : rectangleFromSize(first, w, h);

  const second = await ctx.getPoint({
    prompt: 'Andere Ecke oder Seite A (Breite) eintippen',
    base: first,
    acceptNumber: true,
    preview: (p) => [byCorner(p)],
  });
  if (second.t === 'point') {
    const p = second.p;
    if (Math.abs(p[0] - first[0]) < zeroTolerance || Math.abs(p[1] - first[1]) < zeroTolerance) {
      return refuse(ctx, 'Rechteck hat keine Fläche.');
    }
    return addCurve(ctx, byCorner(p), 'Rechteck');
  }
  if (second.t !== 'number') throw new CommandCancelled();

  const a = Math.abs(second.v);
  // The typed sides extend towards the cursor: left of or below the first point negative.
  const widthToward = (p: Vec2 | null) => (p && p[0] < first[0] ? -a : a);
  const clickedHeight = (p: Vec2) => (p[1] - first[1]) * (centre ? 2 : 1);
  const third = await ctx.getPoint({
    prompt: `Seite B (Höhe) eintippen oder klicken – Seite A = ${ctx.fmt(a)}`,
    base: first,
    acceptNumber: true,
    preview: (p) => {
      const h = clickedHeight(p);
      return Math.abs(h) > zeroTolerance ? [bySize(widthToward(p), h)] : undefined;
    },
  });
  let h: number;
  if (third.t === 'number') {
    const cursor = ctx.cursor;
    h = cursor && cursor[1] < first[1] ? -Math.abs(third.v) : Math.abs(third.v);
  } else if (third.t === 'point') {
    h = clickedHeight(third.p);
  } else {
    throw new CommandCancelled();
  }
  if (Math.abs(h) < zeroTolerance || a < zeroTolerance) return refuse(ctx, 'Rechteck hat keine Fläche.');
  addCurve(ctx, bySize(widthToward(ctx.cursor), h), 'Rechteck');
}

/** Largest count of corners, star tips or pyramid sides: the preview of the shape
 * is rebuilt on every cursor move, and a typed 5,000,000 would stall the page. */
export const maxShapeCount = 1000;

/** A typed count of at least 3, rounded; above `maxShapeCount` the message
 * "Höchstens 1000 <what>." and the count is asked again. */
export async function askShapeCount(ctx: CommandContext, prompt: string, fallback: number, what: string): Promise<number> {
  for (;;) {
    const n = Math.round(await ctx.number({ prompt, unitless: true, default: fallback, min: 3 }));
    if (n <= maxShapeCount) return n;
    ctx.message(`Höchstens ${maxShapeCount} ${what}.`, 'error');
  }
}

/** Asks the centre; the count option asks a new count (at least 3) and asks again. */
async function centreWithCount(
  ctx: CommandContext,
  prompt: string,
  key: 'polygon.n' | 'star.n',
  label: string,
  countPrompt: string,
  fallback: number,
): Promise<{ centre: Vec2; n: number }> {
  let n = ctx.remember(key, fallback);
  for (;;) {
    const r = await ctx.getPoint({ prompt, options: [{ key: 'n', label, value: String(n) }] });
    if (r.t === 'point') return { centre: r.p, n };
    if (r.t !== 'option' || r.key !== 'n') throw new CommandCancelled();
    n = await askShapeCount(ctx, countPrompt, n, label);
    ctx.store(key, n);
  }
}

export async function runPolygon(ctx: CommandContext): Promise<void> {
  const { centre, n } = await centreWithCount(ctx, 'Mittelpunkt des Vielecks', 'polygon.n', 'Ecken', 'Anzahl Ecken', 6);
  const r = await ctx.getPoint({
    prompt: `Ecke (bestimmt Radius und Drehung) oder Radius eintippen – ${n} Ecken`,
    base: centre,
    acceptNumber: true,
    preview: (p) => (vecDist(centre, p) > zeroTolerance ? [regularPolygon(centre, p, n), lineCurve(centre, p)] : undefined),
  });
  let corner: Vec2;
  if (r.t === 'point') corner = r.p;
  else if (r.t === 'number') {
    const cursor = ctx.cursor;
    const angle =
      cursor && vecDist(cursor, centre) > zeroTolerance ? Math.atan2(cursor[1] - centre[1], cursor[0] - centre[0]) : Math.PI / 2;
    const d = vecPolar(angle, Math.abs(r.v));
    corner = [centre[0] + d[0], centre[1] + d[1]];
  } else throw new CommandCancelled();
  if (vecDist(centre, corner) < zeroTolerance) return refuse(ctx, 'Radius ist null.');
  addCurve(ctx, regularPolygon(centre, corner, n), 'Vieleck');
}

export async function runStar(ctx: CommandContext): Promise<void> {
  const { centre, n } = await centreWithCount(ctx, 'Mittelpunkt des Sterns', 'star.n', 'Zacken', 'Anzahl Zacken', 5);
  const tip = await ctx.point('Äußere Spitze (Außenradius)', {
    base: centre,
    preview: (p) => {
      const outer = vecDist(centre, p);
      return outer > zeroTolerance ? [starPolygon(centre, p, 0.4 * outer, n)] : undefined;
    },
  });
  const outer = vecDist(centre, tip);
  if (outer < zeroTolerance) return refuse(ctx, 'Radius ist null.');
  const inner = await ctx.number({
    prompt: 'Innenradius (oder Punkt klicken)',
    base: centre,
    default: 0.4 * outer,
    min: 1e-6,
    preview: (d) => (d > zeroTolerance ? [starPolygon(centre, tip, d, n)] : undefined),
  });
  if (inner < zeroTolerance) return refuse(ctx, 'Radius ist null.');
  addCurve(ctx, starPolygon(centre, tip, inner, n), 'Stern');
}
