// The document's selection as it was: one set changed in place, every select
// followed by a walk of the whole selection, and select all as a select of
// every selectable id. Kept as the baseline of the benchmarks and as the
// reference the document's selection is tested against (same ids, same order).
import type { Drawing } from '../../web/document/drawing';
import type { SelectMode } from '../../web/document/drawing-document';
import { findById } from '../../web/document/id-index';

export class SelectionAsItWas {
  readonly ids = new Set<string>();

  select(s: Drawing, ids: Iterable<string>, mode: SelectMode = 'replace'): void {
    const list = [...ids];
    if (mode === 'replace') this.ids.clear();
    let groups: { of: Map<string, string>; members: Map<string, string[]> } | null = null;
    const membersOf = (id: string): string[] => {
      if (!groups) groups = groupIndex(s);
      const g = groups.of.get(id);
      return g ? (groups.members.get(g) ?? [id]) : [id];
    };
    const handled = new Set<string>();
    for (const id of list) {
      if (handled.has(id)) continue;
      const members = membersOf(id);
      const removing = mode === 'remove' || (mode === 'toggle' && this.ids.has(id));
      for (const m of members) {
        handled.add(m);
        if (removing) this.ids.delete(m);
        else this.ids.add(m);
      }
    }
    this.clean(s);
  }

  clear(): void {
    this.ids.clear();
  }

  selectAll(s: Drawing): void {
    const ok = selectableLayerIds(s);
    this.select(s, [...s.entities.filter((e) => ok.has(e.layerId)).map((e) => e.id), ...s.bodies.filter((b) => ok.has(b.layerId)).map((b) => b.id)]);
  }

  /** Keeps only ids of records on visible, unlocked layers. */
  clean(s: Drawing): void {
    if (this.ids.size === 0) return;
    const ok = selectableLayerIds(s);
    for (const id of [...this.ids]) {
      const record = findById(s.entities, id) ?? findById(s.bodies, id);
      if (!record || !ok.has(record.layerId)) this.ids.delete(id);
    }
  }

  selectedEntities(s: Drawing) {
    return this.ids.size === 0 ? [] : s.entities.filter((e) => this.ids.has(e.id));
  }

  selectedBodies(s: Drawing) {
    return this.ids.size === 0 ? [] : s.bodies.filter((b) => this.ids.has(b.id));
  }
}

function selectableLayerIds(s: Drawing): Set<string> {
  return new Set(s.layers.filter((l) => l.visible && !l.locked).map((l) => l.id));
}

function groupIndex(s: Drawing): { of: Map<string, string>; members: Map<string, string[]> } {
  const of = new Map<string, string>();
  const members = new Map<string, string[]>();
  for (const list of [s.entities, s.bodies]) {
    for (const r of list) {
      if (!r.group) continue;
      of.set(r.id, r.group);
      const m = members.get(r.group);
      if (m) m.push(r.id);
      else members.set(r.group, [r.id]);
    }
  }
  return { of, members };
}
