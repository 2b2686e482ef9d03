// Trim and extend: cutting edges or boundaries chosen once, then one change
// per picked curve until Enter.
import { curveToPlane } from '../geometry/curve-transform';
import { samePlane } from '../geometry/plane';
import { extendCurve, trimCurve } from '../geometry/trim';
import { type Entity, isGeometryEntity } from '../document/entity';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';

/** The chosen edges, or with Enter on an empty choice every visible plain curve. */
async function chooseEdges(ctx: CommandContext, prompt: string): Promise<Entity[]> {
  const chosen = await ctx.getObjects(prompt, { filter: isGeometryEntity, allowEmpty: true });
  ctx.doc.clearSelection();
  return chosen.length > 0 ? chosen : ctx.doc.visibleEntities().filter(isGeometryEntity);
}

/** Plain curves on layers that can be edited now. */
function selectablePlain(ctx: CommandContext): (e: Entity) => boolean {
  const ids = new Set(ctx.doc.selectableEntities().map((e) => e.id));
  return (e) => isGeometryEntity(e) && ids.has(e.id);
}

export async function runTrim(ctx: CommandContext): Promise<void> {
  let cutters = await chooseEdges(ctx, 'Schneidkanten wählen (Enter = alle Kurven)');
  let trims = 0;
  for (;;) {
    const r = await ctx.pick('Zu entfernenden Teil anklicken', {
      filter: selectablePlain(ctx),
      allowEnter: true,
      enterHint: 'Enter = fertig',
    });
    if (r.t !== 'curve') break;
    const target = r.entity;
    const edges = cutters
      .filter((c) => c.id !== target.id && samePlane(c.plane, target.plane))
      .map((c) => curveToPlane(c.curve, c.plane, target.plane));
    const pieces = trimCurve(target.curve, edges, r.point);
    if (!pieces) {
      ctx.message('Hier gibt es keinen Schnittpunkt zum Trimmen.', 'error');
      continue;
    }
    const added = ctx.doc.transact('Trimmen', () => {
      ctx.doc.removeEntities([target.id], 'Trimmen');
      if (pieces.length === 0) return [];
      return ctx.doc.addEntities(
        pieces.map((curve) => ({ curve, plane: target.plane, layerId: target.layerId })),
        'Trimmen',
      );
    });
    const at = cutters.findIndex((c) => c.id === target.id);
    if (at >= 0) cutters = [...cutters.slice(0, at), ...added, ...cutters.slice(at + 1)];
    trims++;
  }
  if (trims === 0) throw new CommandCancelled();
}

export async function runExtend(ctx: CommandContext): Promise<void> {
  const boundaryIds = (await chooseEdges(ctx, 'Begrenzungskanten wählen (Enter = alle Kurven)')).map((e) => e.id);
  let extended = 0;
  for (;;) {
    const r = await ctx.pick('Kurve nahe dem zu verlängernden Ende anklicken', {
      filter: selectablePlain(ctx),
      allowEnter: true,
      enterHint: 'Enter = fertig',
    });
    if (r.t !== 'curve') break;
    const target = r.entity;
    // Read anew: earlier extensions may have changed a boundary.
    const boundaries: Entity[] = [];
    for (const id of boundaryIds) {
      const e = ctx.doc.entity(id);
      if (e && e.id !== target.id && samePlane(e.plane, target.plane)) boundaries.push(e);
    }
    const curve = extendCurve(
      target.curve,
      boundaries.map((b) => curveToPlane(b.curve, b.plane, target.plane)),
      r.point,
    );
    if (!curve) {
      ctx.message('Keine Begrenzung in dieser Richtung gefunden.', 'error');
      continue;
    }
    ctx.doc.updateCurves(new Map([[target.id, curve]]), 'Verlängern');
    extended++;
  }
  if (extended === 0) throw new CommandCancelled();
}
