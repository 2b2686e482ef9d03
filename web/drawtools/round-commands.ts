// Arc, circle and ellipse.
import { arcFromCenter, circleCurve, ellipseCurve } from '../geometry/shapes';
import { vecDist } from '../geometry/vec';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import { addCurve, lineCurve, refuse, zeroTolerance } from './draw-support';

export async function runArc(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Mittelpunkt des Bogens');
  const s = await ctx.point('Startpunkt (bestimmt den Radius)', {
    base: c,
    preview: (p) => {
      const r = vecDist(c, p);
      return r > zeroTolerance ? [circleCurve(c, r), lineCurve(c, p)] : [lineCurve(c, p)];
    },
  });
  const radius = vecDist(c, s);
  if (radius < zeroTolerance) return refuse(ctx, 'Radius ist null.');
  let ccw = ctx.remember('arc.ccw', true);
  for (;;) {
    const r = await ctx.getPoint({
      prompt: 'Endpunkt des Bogens',
      base: c,
      options: [
        { key: 'angle', label: 'Winkel' },
        { key: 'flip', label: 'Richtung', value: ccw ? 'links herum' : 'rechts herum' },
      ],
      preview: (p) => [arcFromCenter(c, s, p, ccw)],
    });
    if (r.t === 'point') return addCurve(ctx, arcFromCenter(c, s, r.p, ccw), 'Bogen');
    if (r.t === 'option' && r.key === 'flip') {
      ccw = !ccw;
      ctx.store('arc.ccw', ccw);
      continue;
    }
    if (r.t === 'option' && r.key === 'angle') {
      const degrees = await ctx.number({ prompt: 'Öffnungswinkel in Grad', unitless: true, default: 90 });
      // A zero opening would store an arc without extent.
      if (Math.abs(degrees) < 1e-9) return refuse(ctx, 'Öffnungswinkel ist null.');
      const start = Math.atan2(s[1] - c[1], s[0] - c[0]);
      return addCurve(ctx, { type: 'arc', center: c, radius, start, sweep: (degrees * Math.PI) / 180 }, 'Bogen');
    }
    throw new CommandCancelled();
  }
}

export async function runCircle(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Mittelpunkt des Kreises');
  let diameter = ctx.remember('circle.diameter', false);
  for (;;) {
    const r = await ctx.getNumber({
      prompt: diameter ? 'Durchmesser (oder Punkt klicken)' : 'Radius (oder Punkt klicken)',
      base: c,
      min: 1e-6,
      options: [{ key: 'mode', label: diameter ? 'Radius' : 'Durchmesser' }],
      preview: (d) => (d > zeroTolerance ? [circleCurve(c, d)] : undefined),
    });
    if (r.t === 'number') {
      // A clicked point always gives the radius: its distance from the centre.
      const radius = r.fromPoint || !diameter ? r.v : r.v / 2;
      if (radius < zeroTolerance) return refuse(ctx, 'Radius ist null.');
      return addCurve(ctx, circleCurve(c, radius), 'Kreis');
    }
    if (r.t === 'option' && r.key === 'mode') {
      diameter = !diameter;
      ctx.store('circle.diameter', diameter);
      continue;
    }
    throw new CommandCancelled();
  }
}

export async function runEllipse(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Mittelpunkt der Ellipse');
  const a = await ctx.point('Ende der ersten Achse', {
    base: c,
    preview: (p) => {
      const len = vecDist(c, p);
      return len > zeroTolerance ? [ellipseCurve(c, p, len / 2), lineCurve(c, p)] : undefined;
    },
  });
  if (vecDist(c, a) < zeroTolerance) return refuse(ctx, 'Achse hat keine Länge.');
  const half = await ctx.number({
    prompt: 'Länge der zweiten Halbachse (oder Punkt klicken)',
    base: c,
    min: 1e-6,
    preview: (d) => (d > zeroTolerance ? [ellipseCurve(c, a, d)] : undefined),
  });
  if (half < zeroTolerance) return refuse(ctx, 'Achse hat keine Länge.');
  addCurve(ctx, ellipseCurve(c, a, half), 'Ellipse');
}

