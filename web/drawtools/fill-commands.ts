// Drawing filled areas and filling closed curves; with the pathfinder
// commands, the list the registry takes in this order.
import type { Vec2 } from '../geometry/vec';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import { applyPaint, isFillableArea } from './fill-paint';
import { currentPaint } from './fill-style';
import { pathfinderCommands } from './pathfinder-commands';
import { collectPolylinePoints } from './polyline-points';

export { applyPaint, areaRing, isFillableArea } from './fill-paint';
export { currentPaint, defaultFillStyle, type FillStyle, getFillStyle, setFillStyle } from './fill-style';
export { pathfinderCommands } from './pathfinder-commands';
export { pathfinderCombine, pathfinderOpLabels } from './pathfinder';

async function runArea(ctx: CommandContext): Promise<void> {
  const { pts } = await collectPolylinePoints(
    ctx,
    'Fläche',
    (points: Vec2[]) => (points.length >= 2 ? { type: 'polyline', points, closed: points.length >= 3 } : null),
    3,
  );
  if (pts.length < 3 || !ctx.plane) throw new CommandCancelled();
  const plane = ctx.plane;
  ctx.doc.transact('Fläche', () => {
    const [area] = ctx.doc.addEntities([{ curve: { type: 'polyline', points: pts, closed: true }, plane, paint: currentPaint() }], 'Fläche');
    ctx.doc.select([area.id]);
  });
}

async function runApplyFill(ctx: CommandContext): Promise<void> {
  const chosen = await ctx.getObjects('Geschlossene Kurven zum Füllen wählen', { filter: isFillableArea });
  applyPaint(ctx.doc, chosen, currentPaint(), 'Füllen');
}

export const fillCommands: readonly CommandDefinition[] = [
  { id: 'area', label: 'Fläche', aliases: ['FL', 'Area', 'Flaeche'], group: 'draw', icon: 'area', run: runArea },
  { id: 'applyFill', label: 'Füllen', aliases: ['Fill', 'Fuellen'], group: 'edit', icon: 'fill', run: runApplyFill },
  ...pathfinderCommands,
];
