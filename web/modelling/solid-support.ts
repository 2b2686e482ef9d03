// How the 3D creation commands reach the kernel: profiles from entities, one
// kernel operation (or several), and all results added to the drawing in one
// undo step at the end. Kernel work never changes the document; when a later
// operation fails, the shapes made before it are released again.
import type { Body } from '../document/body';
import type { Entity } from '../document/entity';
import { isGeometryEntity } from '../document/entity';
import { isCurveClosed } from '../geometry/curve';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import type { ShapeId } from '../kernel/protocol';
import type { SolidsService } from '../kernel/solids-service';

/** What a kernel operation reads of a drawing entity. */
export interface Profile {
  readonly curve: Curve2D;
  readonly plane: Plane;
}

export function profileOf(e: Pick<Entity, 'curve' | 'plane'>): Profile {
  return { curve: e.curve, plane: e.plane };
}

export const profilesOf = (entities: readonly Entity[]): Profile[] => entities.map(profileOf);

/** Curves of the construction: neither strokes nor dimensions. */
export const isCurve = (e: Entity): boolean => isGeometryEntity(e);

export const isClosedCurve = (e: Entity): boolean => isGeometryEntity(e) && isCurveClosed(e.curve);

/** The kernel's solids service of the context; throws where there is no kernel. */
export function solidsOf(ctx: CommandContext): SolidsService {
  return ctx.solids;
}

/**
 * Runs the kernel operations in order and adds every result as a body of the
 * given name, all in one undo step with the label. Shapes already made are
 * released when a later operation fails.
 */
export async function buildBodies(
  ctx: CommandContext,
  operations: readonly (readonly [op: string, ...args: unknown[]])[],
  label: string,
  name: string,
): Promise<Body[]> {
  const solids = solidsOf(ctx);
  const ids: ShapeId[] = [];
  try {
    for (const [op, ...args] of operations) ids.push(await solids.geo.call<ShapeId>(op, ...args));
  } catch (error) {
    if (ids.length > 0) solids.geo.call('release', ids).catch(() => undefined);
    throw error;
  }
  return solids.add(ctx, ids, { label, name });
}

/** Ends a command with a refusal: an error message, the drawing unchanged. */
export function refuse(ctx: CommandContext, message: string): void {
  ctx.message(message, 'error');
}

/** A command of the 3D group, its icon named like its id; `short` is the label under a toolbar button. */
export const solidCommand = (
  id: string,
  label: string,
  short: string | undefined,
  aliases: string[],
  run: (ctx: CommandContext) => Promise<void>,
): CommandDefinition => ({ id, label, ...(short ? { short } : {}), aliases, group: 'solid', icon: id, run });
