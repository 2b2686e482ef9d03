// What the draw and dimension commands share: the zero tolerance and the one
// way a finished curve lands in the document.
import type { Curve2D, Line2D } from '../geometry/curve';
import type { Vec2 } from '../geometry/vec';
import type { CommandContext } from '../commands/command-context';

/** Radii, axes, sides and lengths below this are refused (mm). */
export const zeroTolerance = 1e-6;

export const lineCurve = (a: Vec2, b: Vec2): Line2D => ({ type: 'line', a, b });

/** Adds the curve on the context's plane (current layer) as one undo step. */
export function addCurve(ctx: CommandContext, curve: Curve2D, label: string): void {
  if (!ctx.plane) return;
  ctx.doc.addEntities([{ curve, plane: ctx.plane }], label);
}

/** Ends a command with a refusal: an error message, nothing added. */
export function refuse(ctx: CommandContext, message: string): void {
  ctx.message(message, 'error');
}
