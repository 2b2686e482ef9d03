// The point loop of polyline, control-point curve and filled area: points
// until Enter, closing by option or by clicking the first point again.
import { type Curve2D } from '../geometry/curve';
import { type Vec2, vecDist } from '../geometry/vec';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandOption } from '../commands/command-types';

export interface CollectedPoints {
  readonly pts: Vec2[];
  readonly closed: boolean;
}

/** Collects points; `build` gives the preview curve for points (cursor last)
 * or nothing. Closing is offered from `minClose` points on. */
export async function collectPolylinePoints(
  ctx: CommandContext,
  name: string,
  build: (points: Vec2[], closed: boolean) => Curve2D | null | undefined,
  minClose: number,
): Promise<CollectedPoints> {
  const pts: Vec2[] = [await ctx.point(`Startpunkt der ${name}`)];
  for (;;) {
    const last = pts[pts.length - 1];
    const options: CommandOption[] = [];
    if (pts.length >= minClose) options.push({ key: 'close', label: 'Schließen' });
    if (pts.length > 1) options.push({ key: 'undo', label: 'Rückgängig' });
    const r = await ctx.getPoint({
      prompt: `Nächster Punkt der ${name}`,
      base: last,
      snapPoints: pts.slice(0, -1),
      options,
      allowEnter: pts.length >= 2,
      enterHint: 'Enter = fertig',
      preview: (p) => {
        const c = build([...pts, p], false);
        return c ? [c] : undefined;
      },
    });
    if (r.t === 'enter') {
      if (pts.length >= 2) return { pts, closed: false };
    } else if (r.t === 'option') {
      if (r.key === 'close' && pts.length >= minClose) return { pts, closed: true };
      if (r.key === 'undo' && pts.length > 1) pts.pop();
    } else if (r.t === 'point') {
      if (pts.length >= minClose && vecDist(r.p, pts[0]) <= 1e-6) return { pts, closed: true };
      if (vecDist(r.p, last) > 1e-9) pts.push(r.p);
    } else {
      throw new CommandCancelled();
    }
  }
}
