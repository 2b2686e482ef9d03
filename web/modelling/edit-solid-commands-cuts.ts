// Cutting bodies: by other bodies or surfaces, by a plane through a drawn
// line, and the section curves of that plane.
import type { ContourSegment } from '../geometry/contour';
import type { CommandContext } from '../commands/command-context';
import type { ShapeId } from '../kernel/protocol';
import { refuse, solidsOf } from './solid-support';
import { addContourCurves, bodiesWithSwitch, cutLine, frameMatrix, isSolidBody, replaceWithPieces } from './edit-solid-commands-steps';

export async function runBooleanSplit(ctx: CommandContext): Promise<void> {
  if (ctx.doc.selectedBodies().length > 1) ctx.doc.clearSelection();
  const targets = await ctx.getBodies('Körper wählen, die zerteilt werden', { filter: isSolidBody });
  ctx.doc.clearSelection();
  const chosen = new Set(targets.map((b) => b.id));
  const { bodies: tools, on: keep } = await bodiesWithSwitch(
    ctx,
    'Schneidkörper oder Schneidflächen wählen',
    (b) => isSolidBody(b) && !chosen.has(b.id),
    'booleanSplit.keep',
    'Schneider behalten',
    true,
  );
  const solids = solidsOf(ctx);
  const pieces = await solids.geo.call<ShapeId[][]>('booleanSplit', await solids.shapes(targets), await solids.shapes(tools));
  await replaceWithPieces(ctx, targets, pieces, 'Zerteilen', keep ? [] : tools);
}

export async function runCutPlane(ctx: CommandContext): Promise<void> {
  const bodies = await ctx.getBodies('Körper zum Durchschneiden wählen', { filter: isSolidBody });
  const line = await cutLine(ctx);
  const solids = solidsOf(ctx);
  const pieces = await solids.geo.call<ShapeId[][]>('splitPlane', await solids.shapes(bodies), line.o, line.n);
  await replaceWithPieces(ctx, bodies, pieces, 'Durchschneiden');
}

export async function runSection(ctx: CommandContext): Promise<void> {
  const bodies = await ctx.getBodies('Körper für die Schnittkurve wählen', { filter: isSolidBody });
  const line = await cutLine(ctx);
  // The frame's xy plane is the cutting plane: along the line and the sketch normal.
  const m = frameMatrix(line.o, line.u, line.v);
  const solids = solidsOf(ctx);
  const segments = await solids.geo.call<ContourSegment[]>('section', await solids.shapes(bodies), m);
  const n = addContourCurves(ctx, segments, m, 'Schnittkurve');
  if (n === 0) return refuse(ctx, 'Die Schnittlinie trifft den Körper nicht.');
  ctx.message(n === 1 ? 'Eine Schnittkurve erzeugt.' : `${n} Schnittkurven erzeugt.`);
}
