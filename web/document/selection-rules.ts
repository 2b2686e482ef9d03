// What the selection of a drawing may hold and how it changes: only records
// on visible, unlocked layers; every id brings its whole group; a step that
// takes records out of reach drops them. Pure functions of a snapshot and a
// `Selection` value; the document installs what they return.
import type { Body } from './body';
import type { Drawing } from './drawing';
import type { Entity } from './entity';
import { findById, indexOfId } from './id-index';
import { type DrawingLayer, isSelectableLayer, layerIdsWhere } from './layer';
import { Selection } from './selection';

export type SelectMode = 'replace' | 'add' | 'remove' | 'toggle';

/** The selected records of the list, in its order, looking up as little as the selection allows. */
export function selectedOf<T extends Entity | Body>(drawing: Drawing, selection: Selection, list: readonly T[]): T[] {
  if (selection.size === 0) return [];
  const around = selection.aroundEverySelectable;
  if (around && around.lists.layers === drawing.layers && (around.lists.entities === list || around.lists.bodies === list)) {
    // Everything selectable of this very list, but for a few: its layers tell, and the few.
    const ok = layerIdsWhere(drawing.layers, isSelectableLayer);
    const { added, removed } = around;
    // Neighbours mostly share their layer: one set lookup per run of them.
    let layerId: string | null = null;
    let onSelectable = false;
    return list.filter((r) => {
      if (added.size > 0 && added.has(r.id)) return true;
      if (r.layerId !== layerId) {
        layerId = r.layerId;
        onSelectable = ok.has(layerId);
      }
      return onSelectable && (removed.size === 0 || !removed.has(r.id));
    });
  }
  if (selection.size * 4 < list.length) {
    // A few among many: their places in the list by the id index.
    const at: number[] = [];
    for (const id of selection) {
      const i = indexOfId(list, id);
      if (i >= 0) at.push(i);
    }
    return at.sort((a, b) => a - b).map((i) => list[i]);
  }
  return list.filter((r) => selection.has(r.id));
}

/** The selection after selecting `ids` in `mode`; every id brings its whole group. */
export function selectedWith(drawing: Drawing, current: Selection, ids: Iterable<string>, mode: SelectMode): Selection {
  const from = mode === 'replace' ? Selection.empty : current;
  // Built once per call, and only when a listed record is grouped: a
  // search per id would make selecting everything quadratic in the
  // drawing's size, a walk per call would make a click cost the drawing.
  let groups: Map<string, string[]> | null = null;
  const handled = new Set<string>();
  const add: string[] = [];
  const remove: string[] = [];
  const ok = layerIdsWhere(drawing.layers, isSelectableLayer);
  for (const id of ids) {
    const record = recordOf(drawing, id);
    const removing = mode === 'remove' || (mode === 'toggle' && from.has(id));
    if (!record?.group) {
      // On its own: listed twice, it is decided the same way twice.
      if (removing) remove.push(id);
      else if (record && ok.has(record.layerId)) add.push(id);
      continue;
    }
    if (handled.has(id)) continue;
    if (!groups) groups = groupMembers(drawing.entities, drawing.bodies);
    for (const m of groups.get(id) ?? [id]) {
      handled.add(m);
      if (removing) remove.push(m);
      else if (isSelectable(drawing, m, ok)) add.push(m);
    }
  }
  // What was selected was selectable: only the additions needed the check.
  return mode === 'replace' ? Selection.of(add, current) : from.with(add, remove);
}

/**
 * The selection after one step from `previous` to `drawing`: it held only
 * selectable records before, so only the records the step removed or
 * replaced (`changed`) can have left it, unless a layer was hidden, locked or
 * removed, which may affect every selected record on it.
 */
export function selectionAfterStep(previous: Drawing, drawing: Drawing, selection: Selection, changed: Iterable<string>): Selection {
  if (selection.size === 0) return selection;
  if (layersLostSelectability(previous.layers, drawing.layers)) return cleanedSelection(drawing, selection);
  const ok = layerIdsWhere(drawing.layers, isSelectableLayer);
  const drop: string[] = [];
  for (const id of changed) if (selection.has(id) && !isSelectable(drawing, id, ok)) drop.push(id);
  return drop.length > 0 ? selection.with([], drop) : selection;
}

/** The selection with only the ids of records on visible, unlocked layers. */
export function cleanedSelection(drawing: Drawing, selection: Selection): Selection {
  if (selection.size === 0) return selection;
  const ok = layerIdsWhere(drawing.layers, isSelectableLayer);
  const drop: string[] = [];
  for (const id of selection) if (!isSelectable(drawing, id, ok)) drop.push(id);
  return drop.length > 0 ? selection.with([], drop) : selection;
}

function recordOf(drawing: Drawing, id: string): Entity | Body | undefined {
  return findById(drawing.entities, id) ?? findById(drawing.bodies, id);
}

/** Whether the id names a record on one of the `ok` layers. */
function isSelectable(drawing: Drawing, id: string, ok: ReadonlySet<string>): boolean {
  const record = recordOf(drawing, id);
  return record !== undefined && ok.has(record.layerId);
}

/** The members of its group by the id of each grouped record (entities first, then bodies, in list order). */
function groupMembers(entities: readonly Entity[], bodies: readonly Body[]): Map<string, string[]> {
  const of = new Map<string, string[]>();
  const members = new Map<string, string[]>();
  for (const list of [entities, bodies]) {
    for (const r of list) {
      if (!r.group) continue;
      let m = members.get(r.group);
      if (!m) members.set(r.group, (m = []));
      m.push(r.id);
      of.set(r.id, m);
    }
  }
  return of;
}

/** Whether a layer that was selectable before is hidden, locked or gone now. */
function layersLostSelectability(before: readonly DrawingLayer[], after: readonly DrawingLayer[]): boolean {
  if (before === after) return false;
  const now = new Map(after.map((l) => [l.id, l]));
  return before.some((l) => {
    if (!isSelectableLayer(l)) return false;
    const n = now.get(l.id);
    return !n || !isSelectableLayer(n);
  });
}
