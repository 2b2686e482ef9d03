// What the edit commands share: previews of transformed entities, the body
// step after the entity step, and the option switch "Kopie".
import type { Transform3D } from '../geometry/transform';
import type { Body } from '../document/body';
import type { Entity } from '../document/entity';
import type { CommandContext } from '../commands/command-context';
import type { CommandOption, PreviewItem } from '../commands/command-types';
import type { SolidsService } from '../kernel/solids-service';
import { transformEntity } from './edit-commands-transforms';

/** Moves or copies bodies as their own undo step, through the solids service
 * when the workspace has one. A group map keeps copied groups together with
 * entity copies made a step before. */
export function transformBodiesStep(
  ctx: CommandContext,
  bodies: readonly Body[],
  m: Transform3D,
  copy: boolean,
  label: string,
  groupMap?: Map<string, string>,
): Body[] {
  if (bodies.length === 0) return [];
  const solids = ctx.engine.solids as SolidsService | null;
  if (solids && typeof solids.transform === 'function' && !groupMap) {
    return solids.transform(ctx, bodies, m, copy, label);
  }
  return ctx.doc.transformBodies(
    bodies.map((b) => b.id),
    m,
    copy,
    label,
    groupMap,
  );
}

/** Preview lines of the entities under a 3D transform, each on its own plane. */
export function transformedPreview(entities: readonly Entity[], m: Transform3D): PreviewItem[] {
  const items: PreviewItem[] = [];
  for (const e of entities) {
    const t = transformEntity(e, m);
    if (t) items.push(t);
  }
  return items;
}

export const copyOption = (copy: boolean): CommandOption => ({ key: 'copy', label: 'Kopie', value: copy ? 'Ja' : 'Nein' });

/** Adds to the selection (the entity step selected its own records). */
export function addToSelection(ctx: CommandContext, ids: readonly string[]): void {
  if (ids.length > 0) ctx.doc.select(ids, 'add');
}
