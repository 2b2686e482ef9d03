// The one store of a drawing: every change of layers, entities and bodies goes
// through these operations. Each change installs a new immutable snapshot that
// shares every unchanged record, so undo and redo swap whole snapshots and
// caches keyed by record identity see exactly what changed.
//
// The class holds the snapshot and the operations with their layer rules; it
// leans on `UndoHistory` (history.ts: the stacks and the steps still open, a
// transaction or a slider drag), `DocumentListeners` (document-events.ts),
// `EntityChangeLog` (entity-change.ts: what each step did to the entity list),
// the selection rules (selection-rules.ts, over the `Selection` value) and the
// list steps of record-lists.ts.
//
// Events are delivered synchronously to listeners in the order they were added.
// Outside a transaction an operation emits "history" before its own event;
// inside one, every operation emits its own event at once and the single
// "history" comes at the end of the outermost transaction.
import type { Transform3D } from '../geometry/transform';
import { xfIdentity, xfIsIdentity, xfMultiply } from '../geometry/transform';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { PerspectiveGuide } from '../strokes/perspective';
import { type Body, type BodyPatch, type BodyRequest, orderedBody } from './body';
import { type Drawing, emptyDrawing } from './drawing';
import { type Entity, type EntityRequest, type SketchStroke, newEntity, orderedEntity } from './entity';
import { type DocumentEvent, type DocumentListener, DocumentListeners } from './document-events';
import { type EntityListChange, EntityChangeLog } from './entity-change';
import { type HistorySnapshot, UndoHistory } from './history';
import { findById } from './id-index';
import { noteListChange } from './layer-counts';
import { newId } from './ids';
import { type DrawingLayer, type LayerPatch, isSelectableLayer, layerColors, layerIdsWhere, orderedLayer } from './layer';
import { appended, replacedById, replacedIds, sameIds, withoutRecords } from './record-lists';
import { type SelectMode, cleanedSelection, selectedOf, selectedWith, selectionAfterStep } from './selection-rules';
import { Selection } from './selection';

export type { DocumentEvent, DocumentListener } from './document-events';
export type { EntityListChange } from './entity-change';
export type { SelectMode } from './selection-rules';

/** New curve and plane for `updateGeometry`; the stroke style only when given. */
export interface GeometryUpdate {
  readonly curve: Curve2D;
  readonly plane: Plane;
  readonly sketch?: SketchStroke;
}

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

export class DrawingDocument {
  private _state: Drawing;
  private readonly history = new UndoHistory();
  private readonly listeners = new DocumentListeners();
  private _selection: Selection = Selection.empty;
  private selectedCache: {
    state: Drawing | null;
    selection: Selection | null;
    entities: readonly Entity[] | null;
    bodies: readonly Body[] | null;
  } = { state: null, selection: null, entities: null, bodies: null };
  private lastActiveLayerId: string | null = null;
  private readonly changes = new EntityChangeLog();

  constructor(drawing: Drawing = emptyDrawing()) {
    this._state = drawing;
  }

  /** The current snapshot. */
  get state(): Drawing {
    return this._state;
  }

  /**
   * How the entity list of the last step, undo or redo came from the one
   * before it, or null when that is not known (the list may then differ in
   * any way from the one before).
   */
  get entityChange(): EntityListChange | null {
    return this.changes.last;
  }

  /** The selected entity and body ids: an immutable value, replaced by
   * `select`, `clearSelection`, `selectAll` and by steps that take records
   * out of reach. */
  get selection(): Selection {
    return this._selection;
  }

  /** Adds a listener; the returned function removes it again. */
  onChange(listener: DocumentListener): () => void {
    return this.listeners.add(listener);
  }

  private emit(...events: DocumentEvent[]): void {
    this.listeners.emit(events);
  }

  // ---- lookups ----

  layer(id: string): DrawingLayer | undefined {
    return this._state.layers.find((l) => l.id === id);
  }

  entity(id: string): Entity | undefined {
    return findById(this._state.entities, id);
  }

  body(id: string): Body | undefined {
    return findById(this._state.bodies, id);
  }

  /** The layer of currentLayerId, else the first layer: it receives new
   * entities and bodies, free-hand strokes included. */
  get currentLayer(): DrawingLayer {
    return this.layer(this._state.currentLayerId) ?? this._state.layers[0];
  }

  /** The layer free-hand strokes go to: the current layer, under the name the sketch tools use.
   * There is no layer of its own for sketches, so both spellings answer the same. */
  get currentSketchLayer(): DrawingLayer {
    return this.currentLayer;
  }

  /** As `currentSketchLayer`; nothing needs to be made, since sketches use the current layer. */
  ensureSketchLayer(): DrawingLayer {
    return this.currentLayer;
  }

  visibleEntities(): Entity[] {
    const ids = layerIdsWhere(this._state.layers, (l) => l.visible);
    return this._state.entities.filter((e) => ids.has(e.layerId));
  }

  visibleBodies(): Body[] {
    const ids = layerIdsWhere(this._state.layers, (l) => l.visible);
    return this._state.bodies.filter((b) => ids.has(b.layerId));
  }

  selectableEntities(): Entity[] {
    const ids = layerIdsWhere(this._state.layers, isSelectableLayer);
    return this._state.entities.filter((e) => ids.has(e.layerId));
  }

  selectableBodies(): Body[] {
    const ids = layerIdsWhere(this._state.layers, isSelectableLayer);
    return this._state.bodies.filter((b) => ids.has(b.layerId));
  }

  /** The selected entities in list order. The same list until the drawing or the selection
   * changes: overlays ask for it after every frame, and a selection of everything would otherwise
   * walk the whole drawing each time. */
  selectedEntities(): readonly Entity[] {
    const known = this.selectedCache;
    if (known.state !== this._state || known.selection !== this._selection) {
      this.selectedCache = { state: this._state, selection: this._selection, entities: null, bodies: null };
    }
    this.selectedCache.entities ??= selectedOf(this._state, this._selection, this._state.entities);
    return this.selectedCache.entities;
  }

  /** The selected bodies in list order (the same list until drawing or selection change). */
  selectedBodies(): readonly Body[] {
    const known = this.selectedCache;
    if (known.state !== this._state || known.selection !== this._selection) {
      this.selectedCache = { state: this._state, selection: this._selection, entities: null, bodies: null };
    }
    this.selectedCache.bodies ??= selectedOf(this._state, this._selection, this._state.bodies);
    return this.selectedCache.bodies;
  }

  // ---- history queries ----

  get canUndo(): boolean {
    return this.history.canUndo;
  }

  get canRedo(): boolean {
    return this.history.canRedo;
  }

  get undoLabel(): string | null {
    return this.history.undoLabel;
  }

  get redoLabel(): string | null {
    return this.history.redoLabel;
  }

  /** All undo labels, newest first. */
  get undoLabels(): string[] {
    return this.history.undoLabels;
  }

  /** All redo labels, newest first. */
  get redoLabels(): string[] {
    return this.history.redoLabels;
  }

  // ---- landing changes ----

  /** Runs fn as one undo step and returns its result. Nested transactions join
   * the outermost one, whose label names the step. When fn throws, the changes
   * it made before the error stay and are recorded as one step. */
  transact<T>(label: string, fn: () => T): T {
    if (!this.history.inTransaction) this.history.endRunning(this._state);
    this.history.enter(this._state, label);
    let ok = false;
    try {
      const result = fn();
      ok = true;
      return result;
    } finally {
      const step = this.history.leave();
      if (step && step.start !== this._state) {
        if (ok) this.pushHistory(step.start, step.label);
        else {
          // fn's own error is the one the caller must see.
          try {
            this.pushHistory(step.start, step.label);
          } catch {
            /* a listener failing on "history" must not hide fn's error */
          }
        }
      }
    }
  }

  /** The single way a change lands: installs the snapshot, records the step
   * outside a transaction, drops selected ids that are no longer selectable,
   * then emits the operation's events. `changed` lists the ids of every
   * entity and body the step removed or replaced (added ones need not be
   * listed); the cleaning looks at those only, unless a layer lost its
   * selectability. */
  private commit(state: Drawing, label: string, changed: Iterable<string>, ...events: DocumentEvent[]): void {
    const recorded = !this.history.inTransaction;
    // A slider drag whose final call never came closes as its own step
    // before this one, instead of swallowing it.
    if (recorded) this.history.endRunning(this._state);
    const previous = this._state;
    this._state = state;
    this.changes.landed(previous.entities, state.entities);
    this.noteEntityChange(previous.entities, state.entities);
    if (recorded) this.history.record(previous, label);
    this._selection = selectionAfterStep(previous, state, this._selection, changed);
    if (recorded) this.emit('history', ...events);
    else this.emit(...events);
  }

  /** Tells the layer counts how the entity list came from the one before, when that is known. */
  private noteEntityChange(from: readonly Entity[], to: readonly Entity[]): void {
    const c = this.changes.last;
    if (c && c.from === from && c.to === to) noteListChange(from, to, c.gone, c.came);
  }

  /** Adds an undo entry and emits "history". */
  private pushHistory(previous: Drawing, label: string): void {
    this.history.record(previous, label);
    this.emit('history');
  }

  private withState(patch: Partial<Mutable<Drawing>>): Drawing {
    return { ...this._state, ...patch };
  }

  // ---- entities and bodies ----

  /** false when there is nothing to remove. */
  clearDrawing(label = 'Blatt geleert'): boolean {
    const s = this._state;
    if (s.entities.length === 0 && s.bodies.length === 0) return false;
    this.removeEntities([...s.entities.map((e) => e.id), ...s.bodies.map((b) => b.id)], label);
    return true;
  }

  /** Appends one entity per request, after all existing ones. */
  addEntities(requests: readonly EntityRequest[], label = 'Zeichnen'): Entity[] {
    const layerId = this.currentLayer.id;
    return this.addNewEntities(
      requests.map((r) => newEntity(r, layerId)),
      label,
    );
  }

  /**
   * Appends records made by `newEntity` (fresh ids, on layers of this drawing) after all
   * existing ones, and gives them back: a step that costs no more than joining the lists.
   */
  addNewEntities(added: Entity[], label = 'Zeichnen'): Entity[] {
    const from = this._state.entities;
    this.commit(this.withState({ entities: this.changes.propose(from, appended(from, added), [], added) }), label, [], 'entities');
    return added;
  }

  /** Removes the entities and bodies with these ids in one step. */
  removeEntities(ids: Iterable<string>, label = 'Löschen'): void {
    const drop = new Set(ids);
    if (drop.size === 0) return;
    const s = this._state;
    const entities = this.changes.propose(s.entities, ...withoutRecords(s.entities, (e) => drop.has(e.id)));
    const bodies = s.bodies.some((b) => drop.has(b.id)) ? s.bodies.filter((b) => !drop.has(b.id)) : s.bodies;
    this.commit(this.withState({ entities, bodies }), label, drop, 'entities');
  }

  /** Appends one body per request. */
  addBodies(requests: readonly BodyRequest[], label = 'Körper'): Body[] {
    const added = requests.map((r) => {
      const kind = r.kind ?? (r.image ? 'image' : r.mesh ? 'mesh' : 'solid');
      const layerId = r.layerId && this.layer(r.layerId) ? r.layerId : this.currentLayer.id;
      const name = r.name ?? (kind === 'image' ? 'Bild' : kind === 'mesh' ? 'Netz' : 'Körper');
      return orderedBody({
        id: newId(),
        layerId,
        name,
        kind,
        brep: kind === 'solid' ? (r.brep ?? '') : undefined,
        image: kind === 'image' ? r.image : undefined,
        mesh: kind === 'mesh' ? r.mesh : undefined,
        xf: r.xf && !xfIsIdentity(r.xf) ? r.xf : undefined,
        srf: kind === 'mesh' ? r.srf : undefined,
        group: r.group,
      });
    });
    this.commit(this.withState({ bodies: appended(this._state.bodies, added) }), label, [], 'entities');
    return added;
  }

  /** Moves bodies by m, or appends moved copies. Copies get new ids and one new
   * group id per old group id, looked up and recorded in groupMap so that a
   * caller copying entities with the same map keeps copied groups together.
   * Returns the moved or new bodies; nothing is committed when no id matched. */
  transformBodies(
    ids: Iterable<string>,
    m: Transform3D,
    copy: boolean,
    label = 'Verschieben',
    groupMap: Map<string, string> = new Map(),
  ): Body[] {
    const wanted = new Set(ids);
    const s = this._state;
    const moved = (b: Body, id: string, group: string | undefined): Body => {
      const xf = xfMultiply(m, b.xf ?? xfIdentity);
      return orderedBody({ ...b, id, xf: xfIsIdentity(xf) ? undefined : xf, group });
    };
    const changed: Body[] = [];
    let bodies: readonly Body[];
    if (copy) {
      for (const b of s.bodies) {
        if (!wanted.has(b.id)) continue;
        let group: string | undefined;
        if (b.group) {
          group = groupMap.get(b.group);
          if (!group) {
            group = newId();
            groupMap.set(b.group, group);
          }
        }
        changed.push(moved(b, newId(), group));
      }
      bodies = appended(s.bodies, changed);
    } else {
      bodies = replacedById(s.bodies, wanted, (b) => {
        const n = moved(b, b.id, b.group);
        changed.push(n);
        return n;
      });
    }
    if (changed.length === 0) return [];
    this.commit(this.withState({ bodies }), label, copy ? [] : wanted, 'entities');
    return changed;
  }

  /** Replaces the geometry of bodies. A new B-rep or mesh is already placed, so
   * placement, surface and image are dropped; mesh plus surface together keep
   * the body and replace just those two. */
  updateBodies(patches: ReadonlyMap<string, BodyPatch>, label = 'Bearbeiten'): void {
    if (patches.size === 0) return;
    const bodies = replacedById(this._state.bodies, patches.keys(), (b) => {
      const p = patches.get(b.id)!;
      const base = { id: b.id, layerId: b.layerId, name: b.name };
      if (p.srf && p.mesh) return orderedBody({ ...b, kind: 'mesh', mesh: p.mesh, srf: p.srf });
      if (p.brep === undefined) return orderedBody({ ...base, kind: 'mesh', mesh: p.mesh, group: b.group });
      return orderedBody({ ...base, kind: 'solid', brep: p.brep, group: b.group });
    });
    this.commit(this.withState({ bodies }), label, patches.keys(), 'entities');
  }

  /** Replaces whole entities; each keeps the id it is listed under. */
  replaceEntities(map: ReadonlyMap<string, Entity>, label = 'Bearbeiten'): void {
    this.mapEntities(map, label, (_e, n) => ({ ...n, id: _e.id }));
  }

  updateCurves(map: ReadonlyMap<string, Curve2D>, label = 'Bearbeiten'): void {
    this.mapEntities(map, label, (e, curve) => ({ ...e, curve }));
  }

  /** Replaces curve and plane, and the stroke style when one is given. */
  updateGeometry(map: ReadonlyMap<string, GeometryUpdate>, label = 'Bearbeiten'): void {
    this.mapEntities(map, label, (e, g) => ({
      ...e,
      curve: g.curve,
      plane: g.plane,
      sketch: g.sketch ?? e.sketch,
    }));
  }

  private mapEntities<V>(map: ReadonlyMap<string, V>, label: string, change: (e: Entity, v: V) => Entity): void {
    if (map.size === 0) return;
    const from = this._state.entities;
    const step = { gone: [] as Entity[], came: [] as Entity[] };
    const entities = replacedById(from, map.keys(), (e) => orderedEntity(change(e, map.get(e.id)!)), step);
    this.commit(this.withState({ entities: this.changes.propose(from, entities, step.gone, step.came) }), label, map.keys(), 'entities');
  }

  /** Listed entities always take the layer id; bodies only when the layer exists. */
  moveToLayer(ids: Iterable<string>, layerId: string): void {
    const wanted = new Set(ids);
    const s = this._state;
    const layerExists = this.layer(layerId) !== undefined;
    const step = { gone: [] as Entity[], came: [] as Entity[] };
    const entities = this.changes.propose(s.entities, replacedById(s.entities, wanted, (e) => orderedEntity({ ...e, layerId }), step), step.gone, step.came);
    const bodies = layerExists ? replacedById(s.bodies, wanted, (b) => orderedBody({ ...b, layerId })) : s.bodies;
    this.commit(this.withState({ entities, bodies }), 'Ebene wechseln', wanted, 'entities');
  }

  // ---- layers ----

  /**
   * Adds a layer on top, named by the next free number, and makes it current. The id is new
   * unless one is given that no layer has (an import that made its records for the layer first).
   */
  addLayer(name?: string, guide?: PerspectiveGuide, id: string = newId()): DrawingLayer {
    const s = this._state;
    if (this.layer(id)) throw new Error(`Die Ebene ${id} gibt es schon.`);
    let n = s.layers.length + 1;
    while (s.layers.some((l) => l.name === `Ebene ${n}`)) n++;
    const layer = orderedLayer({
      id,
      name: name || `Ebene ${n}`,
      color: layerColors[(n - 1) % layerColors.length],
      visible: true,
      locked: false,
      kind: 'cad',
      guide,
    });
    this.commit(
      this.withState({ layers: [...s.layers, layer], currentLayerId: layer.id }),
      guide ? 'Neue Perspektive' : 'Neue Ebene',
      [],
      'layers',
    );
    return layer;
  }

  /** Sets a layer's perspective guide, or removes it when guide is empty. */
  setLayerGuide(id: string, guide: PerspectiveGuide | null | undefined, label = 'Perspektive ändern'): void {
    if (!this.layer(id)) return;
    this.replaceLayer(id, (l) => orderedLayer({ ...l, guide: guide ?? undefined }), label);
  }

  isCurrentLayer(id: string): boolean {
    return id === this.currentLayer.id;
  }

  /** Merges the patch into a layer. The current layer can be neither hidden nor
   * locked: it must be able to receive what the user draws next. */
  updateLayer(id: string, patch: LayerPatch): void {
    if (this.isCurrentLayer(id) && (patch.visible === false || patch.locked === true)) {
      throw new Error('Die aktuelle Ebene kann nicht ausgeblendet oder gesperrt werden.');
    }
    if (!this.layer(id)) return;
    this.replaceLayer(id, (l) => orderedLayer({ ...l, ...patch }), 'Ebene ändern');
  }

  /** Live opacity change while a slider moves; the call with final = true ends
   * the drag and records the whole drag as one step "Deckkraft ändern". */
  setLayerOpacity(id: string, value: number, final: boolean): void {
    const r = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 1));
    const layer = this.layer(id);
    const changes = layer !== undefined && (layer.opacity ?? 1) !== r;
    if (changes) {
      // The drag's step stays open until its final call: the whole drag is one step.
      this.history.beginRunning(this._state, 'Deckkraft ändern');
      const layers = this._state.layers.map((l) => (l.id === id ? orderedLayer({ ...l, opacity: r }) : l));
      this._state = this.withState({ layers });
    }
    let recorded = false;
    if (final) {
      // Inside a transaction the transaction itself records the step.
      if (this.history.inTransaction) this.history.dropRunning();
      else recorded = this.history.endRunning(this._state);
    }
    if (recorded) this.emit('layers', 'history');
    else this.emit('layers');
  }

  /** The layer last chosen with `setCurrentLayer` while it exists, else the
   * current layer. Not part of the snapshot: a new layer, a removed one or an
   * undo moves the current layer but not this one, the user's last choice. */
  get activeLayer(): DrawingLayer {
    return (this.lastActiveLayerId && this.layer(this.lastActiveLayerId)) || this.currentLayer;
  }

  /** Makes a layer current, and visible and unlocked with it. */
  setCurrentLayer(id: string): void {
    if (!this.layer(id)) return;
    this.lastActiveLayerId = id;
    const layers = this._state.layers.map((l) =>
      l.id === id && (!l.visible || l.locked) ? orderedLayer({ ...l, visible: true, locked: false }) : l,
    );
    this.commit(this.withState({ layers, currentLayerId: id }), 'Aktuelle Ebene', [], 'layers');
  }

  /** Removes a layer together with its entities and bodies (compare `removeLayer`, which refuses a layer that holds anything). */
  deleteLayer(id: string): void {
    const s = this._state;
    const layer = this.layer(id);
    if (!layer) return;
    if (s.layers.length === 1) throw new Error('Die letzte Ebene kann nicht gelöscht werden.');
    const layers = s.layers.filter((l) => l.id !== id);
    this.commit(
      this.withState({
        layers,
        entities: this.changes.propose(s.entities, ...withoutRecords(s.entities, (e) => e.layerId === id)),
        bodies: s.bodies.filter((b) => b.layerId !== id),
        currentLayerId: this.isCurrentLayer(id) ? layers[layers.length - 1].id : s.currentLayerId,
      }),
      `Ebene „${layer.name}“ löschen`,
      [],
      'entities',
      'layers',
    );
  }

  /** Swaps a layer with the one delta places away; false when that is outside the list. */
  moveLayer(id: string, delta: number): boolean {
    const layers = [...this._state.layers];
    const i = layers.findIndex((l) => l.id === id);
    const j = i + delta;
    if (i < 0 || !Number.isInteger(j) || j < 0 || j >= layers.length) return false;
    [layers[i], layers[j]] = [layers[j], layers[i]];
    this.commit(this.withState({ layers }), 'Ebene verschieben', [], 'layers');
    return true;
  }

  /** Removes a layer that holds nothing; refuses one with entities or bodies
   * (compare `deleteLayer`, which takes the contents along). */
  removeLayer(id: string): void {
    const s = this._state;
    if (!this.layer(id)) return;
    if (s.layers.length === 1) throw new Error('Die letzte Ebene kann nicht gelöscht werden.');
    if (s.entities.some((e) => e.layerId === id) || s.bodies.some((b) => b.layerId === id)) {
      throw new Error('Die Ebene enthält noch Objekte. Bitte zuerst löschen oder verschieben.');
    }
    const layers = s.layers.filter((l) => l.id !== id);
    const currentLayerId = this.isCurrentLayer(id) ? layers[layers.length - 1].id : s.currentLayerId;
    this.commit(this.withState({ layers, currentLayerId }), 'Ebene löschen', [], 'layers');
  }

  private replaceLayer(id: string, change: (l: DrawingLayer) => DrawingLayer, label: string): void {
    const layers = this._state.layers.map((l) => (l.id === id ? change(l) : l));
    this.commit(this.withState({ layers }), label, [], 'layers');
  }

  // ---- groups ----

  /** The ids plus every member of a group that one of them belongs to. */
  private withGroups(ids: Iterable<string>): Set<string> {
    const out = new Set(ids);
    const groups = new Set<string>();
    const s = this._state;
    for (const r of [...s.entities, ...s.bodies]) if (r.group && out.has(r.id)) groups.add(r.group);
    if (groups.size) for (const r of [...s.entities, ...s.bodies]) if (r.group && groups.has(r.group)) out.add(r.id);
    return out;
  }

  /** Puts the records (with whole groups they touch) into one new group;
   * returns its id, or null for fewer than two records. */
  group(ids: Iterable<string>, label = 'Gruppieren'): string | null {
    const members = this.withGroups(ids);
    const s = this._state;
    const known = [...s.entities, ...s.bodies].filter((r) => members.has(r.id));
    if (known.length < 2) return null;
    const group = newId();
    const step = { gone: [] as Entity[], came: [] as Entity[] };
    const entities = this.changes.propose(s.entities, replacedById(s.entities, members, (e) => orderedEntity({ ...e, group }), step), step.gone, step.came);
    const bodies = replacedById(s.bodies, members, (b) => orderedBody({ ...b, group }));
    this.commit(this.withState({ entities, bodies }), label, [], 'entities');
    return group;
  }

  /** Dissolves the groups of the listed records; returns how many. */
  ungroup(ids: Iterable<string>, label = 'Gruppe auflösen'): number {
    const listed = new Set(ids);
    const s = this._state;
    const groups = new Set<string>();
    for (const r of [...s.entities, ...s.bodies]) if (r.group && listed.has(r.id)) groups.add(r.group);
    if (groups.size === 0) return 0;
    const step = { gone: [] as Entity[], came: [] as Entity[] };
    const entities = this.changes.propose(
      s.entities,
      sameIds(s.entities, (e) => (e.group && groups.has(e.group) ? orderedEntity({ ...e, group: undefined }) : e), step),
      step.gone,
      step.came,
    );
    const bodies = sameIds(s.bodies, (b) => (b.group && groups.has(b.group) ? orderedBody({ ...b, group: undefined }) : b));
    this.commit(this.withState({ entities, bodies }), label, [], 'entities');
    return groups.size;
  }

  // ---- selection ----

  /** Changes the selection; every id brings its whole group. Always emits "selection". */
  select(ids: Iterable<string>, mode: SelectMode = 'replace'): void {
    this._selection = selectedWith(this._state, this._selection, ids, mode);
    this.emit('selection');
  }

  /** Empties the selection; "selection" only when something was selected. */
  clearSelection(): void {
    if (this._selection.size === 0) return;
    this._selection = Selection.of([], this._selection);
    this.emit('selection');
  }

  /** Selects every record on a visible, unlocked layer (with no list of their ids). Always emits "selection". */
  selectAll(): void {
    const s = this._state;
    this._selection = Selection.everySelectable({ entities: s.entities, bodies: s.bodies, layers: s.layers });
    this.emit('selection');
  }

  // ---- history ----

  /** Copies of both stacks, oldest first (the entries themselves are shared). */
  historySnapshot(): HistorySnapshot {
    return this.history.snapshot();
  }

  /** Installs saved stacks (the newest 1000 entries of each); the drawing itself stays. */
  restoreHistory(snapshot: HistorySnapshot): void {
    this.history.restore(snapshot);
    this.emit('history');
  }

  /** One step back; returns the step's label, or null when there is none. */
  undo(): string | null {
    this.history.endRunning(this._state);
    const entry = this.history.undo(this._state);
    if (!entry) return null;
    this.install(entry.state);
    return entry.label;
  }

  /** One step forward; returns the step's label, or null when there is none. */
  redo(): string | null {
    this.history.endRunning(this._state);
    const entry = this.history.redo(this._state);
    if (!entry) return null;
    this.install(entry.state);
    return entry.label;
  }

  private install(state: Drawing): void {
    const previous = this._state;
    this.changes.swapped(previous.entities, state.entities);
    this.noteEntityChange(previous.entities, state.entities);
    this._state = state;
    // Known changes of the entity list are cleaned by their records; an unknown one by a walk of the selection.
    const change = state.entities === previous.entities ? null : this.changes.last;
    if (state.entities !== previous.entities && change === null) this._selection = cleanedSelection(state, this._selection);
    else {
      const changed = [...(change?.gone ?? []).map((e) => e.id), ...replacedIds(previous.bodies, state.bodies)];
      this._selection = selectionAfterStep(previous, state, this._selection, changed);
    }
    this.emit('entities', 'layers', 'history');
  }
}
