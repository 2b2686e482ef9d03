// Splitting a body made of separate solids into one body per solid; the
// pieces of each body form a group.
import { isModelBody, type Body } from '../document/body';
import type { CommandContext } from '../commands/command-context';
import type { ShapeId } from '../kernel/protocol';
import { refuse, solidsOf } from './solid-support';

const isSplittable = (b: Body): boolean => isModelBody(b) && b.kind === 'solid';

export async function runSplitBody(ctx: CommandContext): Promise<void> {
  const bodies = await ctx.getBodies('Körper zum Zerlegen wählen', { filter: isSplittable });
  const solids = solidsOf(ctx);
  let split = 0;
  for (const body of bodies) {
    const pieces = await solids.geo.call<ShapeId[]>('splitSolids', await solids.shape(body));
    if (pieces.length < 2) {
      if (pieces.length > 0) await solids.geo.call('release', pieces);
      continue;
    }
    // Each body is its own undo step, so an undo takes back one split at a time.
    await solids.add(ctx, pieces, { label: 'Körper zerlegen', name: body.name, layerId: body.layerId, replace: [body], group: true });
    split++;
  }
  if (split === 0) return refuse(ctx, 'Nichts zu zerlegen – der Körper ist ein zusammenhängendes Stück.');
  ctx.message('Zerlegt – die Teile bilden eine Gruppe (mit „Gruppe auflösen“ einzeln).');
}
