// Move and copy by two points: the 3D vector between them moves entities of
// every plane and the chosen bodies.
import { planeToWorld } from '../geometry/plane';
import { xfTranslation } from '../geometry/transform';
import { type Vec2, type Vec3, vec3Sub } from '../geometry/vec';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import { addToSelection, transformBodiesStep, transformedPreview } from './edit-commands-support';
import { copyObjects, moveObjects } from './edit-commands-transforms';

/** The world vector between two points of the context's plane. */
function displacement(ctx: CommandContext, from: Vec2, to: Vec2): Vec3 {
  const plane = ctx.plane;
  if (!plane) return [0, 0, 0];
  return vec3Sub(planeToWorld(plane, to), planeToWorld(plane, from));
}

export async function runMove(ctx: CommandContext): Promise<void> {
  const { entities, bodies } = await ctx.getSelection('Zu verschiebende Objekte wählen', { bodies: true });
  const start = await ctx.point('Startpunkt der Verschiebung');
  const end = await ctx.point('Zielpunkt (Länge/Winkel eintippbar)', {
    base: start,
    preview: (p) => {
      ctx.previewItems(transformedPreview(entities, xfTranslation(displacement(ctx, start, p))));
      return undefined;
    },
  });
  const v = displacement(ctx, start, end);
  if (v[0] === 0 && v[1] === 0 && v[2] === 0) return;
  moveObjects(ctx.doc, entities, [], v);
  const moved = transformBodiesStep(ctx, bodies, xfTranslation(v), false, 'Verschieben');
  if (entities.length === 0 && moved.length > 0) ctx.doc.select(moved.map((b) => b.id));
  else addToSelection(
    ctx,
    moved.map((b) => b.id),
  );
}

export async function runCopy(ctx: CommandContext): Promise<void> {
  const { entities, bodies } = await ctx.getSelection('Zu kopierende Objekte wählen', { bodies: true });
  const start = await ctx.point('Startpunkt der Kopie');
  let placed = 0;
  for (;;) {
    const r = await ctx.getPoint({
      prompt: 'Zielpunkt der Kopie',
      base: start,
      allowEnter: true,
      enterHint: 'Enter = fertig',
      preview: (p) => {
        ctx.previewItems(transformedPreview(entities, xfTranslation(displacement(ctx, start, p))));
        return undefined;
      },
    });
    if (r.t !== 'point') break;
    const m = xfTranslation(displacement(ctx, start, r.p));
    const groupMap = new Map<string, string>();
    if (entities.length > 0) copyObjects(ctx.doc, entities, [], m, 'Kopieren', groupMap);
    const copies = transformBodiesStep(ctx, bodies, m, true, 'Kopieren', groupMap);
    if (entities.length === 0) ctx.doc.select(copies.map((b) => b.id));
    else addToSelection(
      ctx,
      copies.map((b) => b.id),
    );
    placed++;
  }
  if (placed === 0) throw new CommandCancelled();
}
