// The world box of the document's selection, for the gumball and the object-info box. Both ask
// after every change and frame, and an import selects everything it brought in: 200,000 lines,
// or ten thousand paths of Béziers whose boxes come from a fine tessellation. The box is
// therefore gathered for a few milliseconds where it is asked for and, when that does not
// suffice, in slices of idle time, and those who asked hear when it is known. Lines, polylines,
// circles and arcs (and polycurves of them) on the axis planes are boxed from their own numbers
// without making a value per entity; the other kinds and tilted planes by their kept entity box.
import { runIdleSlices } from '../base/idle-slices';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import { planeBoxInto } from '../geometry/enclosing-box';
import { type Bounds3, entityBox, unionBoxes } from './object-info-bounds';

/** A box being gathered: the entities, how far it has come, and min and max (x, y, z) so far. */
export interface BoxGathering {
  readonly entities: readonly Entity[];
  next: number;
  readonly min: [number, number, number];
  readonly max: [number, number, number];
}

export function startGathering(entities: readonly Entity[]): BoxGathering {
  return { entities, next: 0, min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] };
}

/** The gathered box; null for no entities. */
export function gatheredBox(g: BoxGathering): Bounds3 | null {
  return g.entities.length === 0 ? null : { min: [...g.min], max: [...g.max] };
}

const plane4 = [0, 0, 0, 0];

function widen(g: BoxGathering, x0: number, y0: number, z0: number, x1: number, y1: number, z1: number): void {
  const { min, max } = g;
  if (x0 < min[0]) min[0] = x0;
  if (y0 < min[1]) min[1] = y0;
  if (z0 < min[2]) min[2] = z0;
  if (x1 > max[0]) max[0] = x1;
  if (y1 > max[1]) max[1] = y1;
  if (z1 > max[2]) max[2] = z1;
}

function addEntity(g: BoxGathering, e: Entity): void {
  const plane = e.plane;
  if (!plane.xf && planeBoxInto(e.curve, plane4)) {
    const [u0, v0, u1, v1] = plane4;
    const o = plane.offset;
    if (plane.kind === 'xy') widen(g, u0, v0, o, u1, v1, o);
    else if (plane.kind === 'xz') widen(g, u0, o, v0, u1, o, v1);
    else widen(g, o, u0, v0, o, u1, v1);
    return;
  }
  const b = entityBox(e);
  widen(g, Math.min(b.min[0], b.max[0]), Math.min(b.min[1], b.max[1]), Math.min(b.min[2], b.max[2]), Math.max(b.min[0], b.max[0]), Math.max(b.min[1], b.max[1]), Math.max(b.min[2], b.max[2]));
}

/** The clock of the budgets (performance.now where there is one). */
const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/** Adds entities to the box for about budgetMs; gives whether every entity is in. */
export function gatherFor(g: BoxGathering, budgetMs: number): boolean {
  const end = now() + budgetMs;
  const entities = g.entities;
  while (g.next < entities.length) {
    addEntity(g, entities[g.next++]);
    // The clock is read every few entities: a line costs less than reading it.
    if ((g.next & 31) === 0 && now() >= end) break;
  }
  return g.next >= entities.length;
}

/** How long a box may be gathered where it is asked for before the rest goes to idle time. */
export const syncBudgetMs = 8;

/** The slices of idle time: input waits at most one of them. */
const sliceMs = 4;

/** The entities' part of a selection's box: known, or being gathered for those waiting on it. */
interface Known {
  readonly entities: readonly Entity[];
  readonly gathering: BoxGathering;
  box: Bounds3 | null;
  done: boolean;
  /** Whether idle slices are booked for it (they stop when the selection or drawing changes). */
  booked: boolean;
  readonly waiting: Set<() => void>;
}

/** By selection value (immutable), with the entity list it was worked out for. */
const known = new WeakMap<ReadonlySet<string>, Known>();

export interface SelectionBoxOptions {
  /** Hears once that a box asked for while it was still being gathered is known. */
  readonly onKnown?: () => void;
  /** How long this call may gather (syncBudgetMs unless given). */
  readonly budgetMs?: number;
}

/**
 * The box of the document's selected entities and the given body boxes (empty ones skipped),
 * or null for an empty selection, and also while the entities' box is still gathered in idle
 * time: `onKnown` then hears when it is there. The entities' part is kept while the selection
 * and the entity list stay the same.
 */
export function documentSelectionBox(doc: DrawingDocument, bodyBoxes: readonly (Bounds3 | null | undefined)[], options: SelectionBoxOptions = {}): Bounds3 | null {
  const selection = doc.selection;
  const entities = doc.state.entities;
  let k = known.get(selection);
  if (!k || k.entities !== entities) {
    k = { entities, gathering: startGathering(doc.selectedEntities()), box: null, done: false, booked: false, waiting: new Set() };
    known.set(selection, k);
    if (gatherFor(k.gathering, options.budgetMs ?? syncBudgetMs)) finish(k);
  }
  if (!k.done) {
    // Also a gathering left off when the drawing changed and taken up again after an undo.
    if (!k.booked) gatherLater(doc, selection, k);
    if (options.onKnown) k.waiting.add(options.onKnown);
    return null;
  }
  const valid = bodyBoxes.filter((b) => b && b.min.every((v, i) => v <= b.max[i]));
  return unionBoxes([k.box, ...valid]);
}

function finish(k: Known): void {
  k.box = gatheredBox(k.gathering);
  k.done = true;
}

/** Gathers the rest in idle slices while the selection and the drawing stay; then tells those waiting. */
function gatherLater(doc: DrawingDocument, selection: ReadonlySet<string>, k: Known): void {
  const run = (idle?: IdleDeadline) => {
    k.booked = false;
    // A new selection or drawing asks for a box of its own.
    if (doc.selection !== selection || doc.state.entities !== k.entities) return;
    // Called because no idle time came: one slice now, so that a busy page still gets the box.
    if (!runIdleSlices(idle?.didTimeout ? undefined : idle, sliceMs, (budget) => gatherFor(k.gathering, budget))) return book();
    finish(k);
    const waiting = [...k.waiting];
    k.waiting.clear();
    for (const told of waiting) told();
  };
  const book = () => {
    k.booked = true;
    if (typeof requestIdleCallback !== 'undefined') requestIdleCallback(run, { timeout: 200 });
    else setTimeout(run, 0);
  };
  book();
}
