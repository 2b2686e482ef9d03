// Runs one command at a time and owns the single open question it waits for.
// Clicks, pointer moves, window selections and strokes from the views, typed
// lines from the command line and option buttons all answer that one pending
// request; each answer settles it first, so it is answered at most once.
import type { Curve2D } from '../geometry/curve';
import { formatLength, type LengthUnit } from '../geometry/length';
import { axisPlaneCoords, axisPlaneOffset, type Plane, type PlaneKind, planeToWorld, worldToPlane } from '../geometry/plane';
import { type Vec2, type Vec3, vecAdd, vecDist, vecDot, vecPolar, vecSub } from '../geometry/vec';
import { errorText } from '../base/error-text';
import type { Body } from '../document/body';
import type { DrawingDocument, SelectMode } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import type { SolidsService } from '../kernel/solids-service';
import { CommandCancelled } from './command-cancelled';
import { CommandContext } from './command-context';
import type {
  CommandDefinition,
  CommandOption,
  InputRequest,
  LiveSegment,
  PreviewResult,
  RequestAnswer,
  StrokePoint,
} from './command-types';
import type { CommandUi } from './command-ui';
import { addRecentTool } from './recent-lists';
import { parseCommandInput } from './typed-input';
import type { CommandViewAdapter, ViewPointer } from './view-adapter';

/** The 3D kernel's solids service as commands receive it. */
export type { SolidsService };

export type PendingRequest = InputRequest & {
  readonly resolve: (answer: RequestAnswer) => void;
  readonly reject: (error: unknown) => void;
};

export interface RunningCommand {
  readonly def: CommandDefinition;
  readonly ctx: CommandContext;
}

/** Typed locks of the current point request: length in mm, angle in degrees. */
export interface InputLock {
  distance: number | null;
  angle: number | null;
}

export type WindowSelectMode = 'replace' | 'add' | 'remove';

const acceptAll = (): boolean => true;

/** Whether the text is exactly one of the command's typed names or its caption. */
function sameName(def: CommandDefinition, text: string): boolean {
  const t = text.trim().toLowerCase();
  return [def.label, def.id, def.short ?? '', ...def.aliases].some((n) => n.toLowerCase() === t);
}

export class CommandEngine {
  readonly doc: DrawingDocument;
  readonly view: CommandViewAdapter;
  readonly ui: CommandUi;
  unit: LengthUnit;
  pending: PendingRequest | null = null;
  running: RunningCommand | null = null;
  lastCommand: CommandDefinition | null = null;
  cursor: ViewPointer | null = null;
  lock: InputLock = { distance: null, angle: null };
  readonly commands = new Map<string, CommandDefinition>();
  stroking: StrokePoint[] | null = null;
  readonly byName = new Map<string, CommandDefinition>();
  /** Names claimed by two commands, with both ids (diagnostic only). */
  readonly conflicts: string[] = [];
  solids: SolidsService | null = null;
  onStateChange: (() => void) | null = null;
  /** The touch interface: hints speak of pen and finger, not of mouse buttons. */
  touch = false;
  /** Ids of the commands a shared typed name should mean first (those the user sees now). */
  preferred: (() => readonly string[]) | null = null;

  constructor(doc: DrawingDocument, view: CommandViewAdapter, ui: CommandUi, unit: LengthUnit) {
    this.doc = doc;
    this.view = view;
    this.ui = ui;
    this.unit = unit;
  }

  // ---- the command table ----

  /** Adds definitions; a later registration of a name wins. */
  register(defs: readonly CommandDefinition[]): void {
    for (const def of defs) {
      this.commands.set(def.id, def);
      for (const name of [def.label, def.id, ...def.aliases]) {
        const key = name.toLowerCase();
        const previous = this.byName.get(key);
        if (previous && previous.id !== def.id) this.conflicts.push(`${key}: ${previous.id} / ${def.id}`);
        this.byName.set(key, def);
      }
    }
  }

  get allCommands(): CommandDefinition[] {
    return [...this.commands.values()];
  }

  /**
   * The commands a typed name means, best first: every command whose label, id, alias or button
   * caption (`short`) is exactly the text, then every other one whose label, alias or caption
   * begins with it (ids are not prefix-matched), each group in registration order. Among the exact
   * ones a command the `preferred` hook lists (the toolbar's open tab) goes first, then the one
   * that owns the name as label, id or alias (the later registration), then the captions.
   */
  findCommands(text: string): CommandDefinition[] {
    const t = text.trim().toLowerCase();
    if (!t) return [];
    const owner = this.byName.get(t);
    const preferred = this.preferred?.() ?? [];
    const named = (d: CommandDefinition) => d === owner || d.short?.toLowerCase() === t;
    const rank = (d: CommandDefinition) => (preferred.includes(d.id) ? 0 : d === owner ? 1 : 2);
    const exact = this.allCommands.filter(named).sort((a, b) => rank(a) - rank(b));
    const begins = (name: string | undefined) => name !== undefined && name.toLowerCase().startsWith(t);
    const rest = this.allCommands.filter(
      (d) => !named(d) && (begins(d.label) || begins(d.short) || d.aliases.some(begins)),
    );
    return [...exact, ...rest];
  }

  /** A typed name other than `taken` that starts exactly this command: an alias, the label or the id. */
  private ownName(def: CommandDefinition, taken: string): string {
    const t = taken.trim().toLowerCase();
    return [...def.aliases, def.label].find((n) => n.toLowerCase() !== t && this.byName.get(n.toLowerCase()) === def) ?? def.id;
  }

  // ---- state for the views ----

  get isRunning(): boolean {
    return this.running !== null;
  }

  get activeCommand(): CommandDefinition | null {
    return this.running?.def ?? null;
  }

  get wantsSelection(): boolean {
    return !this.running || this.pending?.type === 'objects';
  }

  get wantsHover(): boolean {
    return !this.running || this.pending?.type === 'objects' || this.pending?.type === 'pick';
  }

  get wantsBodyHover(): boolean {
    return !this.running || (this.pending?.type === 'objects' && this.pending.bodyFilter !== null);
  }

  get edgeFilter(): ((body: Body) => boolean) | null {
    return this.pending?.type === 'edge' ? (this.pending.opts.filter ?? acceptAll) : null;
  }

  get faceFilter(): ((body: Body) => boolean) | null {
    return this.pending?.type === 'face' ? (this.pending.opts.filter ?? acceptAll) : null;
  }

  /** The offset of the command's untilted plane of that kind, else 0: the
   * viewport meets pointer rays with this plane. */
  planeOffsetFor(kind: PlaneKind): number {
    const plane = this.running?.ctx.plane;
    return plane && plane.kind === kind && !plane.xf ? plane.offset : 0;
  }

  get liveSegment(): LiveSegment | null {
    const p = this.pending;
    const plane = this.running?.ctx.plane;
    if (!p || (p.type !== 'point' && p.type !== 'number') || !p.opts.base || !plane || !this.cursor) return null;
    return { a: p.opts.base, b: this.planePoint(this.cursor), plane, slot: this.cursor.slot };
  }

  get extraSnaps3(): Vec3[] {
    const p = this.pending;
    const plane = this.running?.ctx.plane;
    if (p?.type !== 'point' || !p.opts.snapPoints || !plane) return [];
    return p.opts.snapPoints.map((q) => planeToWorld(plane, q));
  }

  get basePoint3(): Vec3 | null {
    const p = this.pending;
    const plane = this.running?.ctx.plane;
    return p?.type === 'point' && p.opts.base && plane ? planeToWorld(plane, p.opts.base) : null;
  }

  // ---- running ----

  /** Starts a command by id or by name. Resolves when the command has ended. */
  async run(name: string): Promise<void> {
    const def = this.commands.get(name) ?? this.byName.get(name.toLowerCase());
    if (!def) {
      this.ui.flash(`Unbekannter Befehl: ${name}`, 'error');
      return;
    }
    if (this.running) this.cancel();
    const ctx = new CommandContext(this);
    this.running = { def, ctx };
    this.lastCommand = def;
    if (def.group !== 'view') addRecentTool(def.id);
    this.onStateChange?.();
    try {
      await def.run(ctx);
    } catch (error) {
      if (!(error instanceof CommandCancelled)) {
        console.error(error);
        this.ui.flash(errorText(error), 'error');
      }
    } finally {
      // A command started meanwhile owns the engine: leave its state alone.
      if (this.running?.ctx === ctx) {
        this.running = null;
        this.pending = null;
        this.stroking = null;
        this.view.setPreview([]);
        this.view.setCursorHint(null);
        this.ui.setPanel(null);
        this.showIdle();
        this.onStateChange?.();
      }
    }
  }

  repeatLast(): void {
    if (this.lastCommand) void this.run(this.lastCommand.id);
  }

  /** Rejects the pending request with CommandCancelled; nothing when none is pending. */
  cancel(): void {
    const p = this.settle();
    if (p) p.reject(new CommandCancelled());
  }

  /** Makes the request the pending one. Refused (CommandCancelled) when no
   * command runs, or when it comes from a command that another command has
   * replaced: such a command must not take over the input of its successor.
   * A request still pending is settled with CommandCancelled first, so no
   * command waits for ever on a question nobody can answer any more. */
  request(req: InputRequest, from?: CommandContext): Promise<RequestAnswer> {
    if (!this.running || (from && from !== this.running.ctx)) return Promise.reject(new CommandCancelled());
    return new Promise<RequestAnswer>((resolve, reject) => {
      const previous = this.pending;
      this.pending = { ...req, resolve, reject };
      if (previous) previous.reject(new CommandCancelled());
      this.lock = { distance: null, angle: null };
      this.showPrompt();
      this.updatePreview();
    });
  }

  /** Takes the pending request away so that the caller can answer it. */
  settle(): PendingRequest | null {
    const p = this.pending;
    this.pending = null;
    this.view.setCursorHint(null);
    return p;
  }

  showIdle(): void {
    const n = this.doc.selection.size;
    this.ui.setIdle(n === 0 ? '' : n === 1 ? '1 Objekt gewählt' : `${n} Objekte gewählt`);
  }

  showPrompt(): void {
    const p = this.pending;
    if (!p) return;
    let prompt: string;
    let options: readonly CommandOption[] = [];
    const hint: string[] = [];
    const enterHint = (o: { allowEnter?: boolean; enterHint?: string }) => {
      if (o.allowEnter) hint.push(o.enterHint ?? 'Enter = fertig');
    };
    switch (p.type) {
      case 'point': {
        prompt = p.opts.prompt;
        options = p.opts.options ?? [];
        hint.push(p.opts.base ? 'Länge, <Winkel, x;y oder @dx;dy eintippen' : 'Klicken oder x;y eintippen');
        enterHint(p.opts);
        const locks: string[] = [];
        if (this.lock.distance !== null) locks.push(`Länge ${this.formatLength(this.lock.distance)}`);
        if (this.lock.angle !== null) locks.push(`Winkel ${roundedText(this.lock.angle)}°`);
        if (locks.length) hint.push(`gesperrt: ${locks.join(', ')}`);
        break;
      }
      case 'number': {
        const d = p.opts.default;
        prompt = p.opts.prompt;
        if (d !== undefined) prompt += ` <${p.opts.unitless ? roundedText(d) : this.formatLength(d)}>`;
        options = p.opts.options ?? [];
        if (d !== undefined) hint.push('Enter = Vorgabe übernehmen');
        break;
      }
      case 'stroke':
        prompt = p.opts.prompt;
        options = p.opts.options ?? [];
        hint.push(p.opts.hint ?? (this.touch ? 'Stift oder Finger aufsetzen und zeichnen' : 'Linke Maustaste / Stift gedrückt halten und zeichnen'));
        enterHint(p.opts);
        break;
      case 'objects':
        prompt = p.prompt;
        options = p.switches?.options() ?? [];
        hint.push(
          p.allowEmpty
            ? 'Klicken oder Rahmen ziehen · Enter = alle bzw. fertig'
            : 'Klicken oder Rahmen ziehen · Enter = fertig',
        );
        break;
      case 'edge':
      case 'face':
        prompt = p.opts.prompt;
        options = p.opts.options ?? [];
        hint.push(p.type === 'edge' ? 'Kante anklicken' : 'Fläche anklicken');
        enterHint(p.opts);
        break;
      case 'pick':
        prompt = p.prompt;
        options = p.opts.options ?? [];
        hint.push('Kurve anklicken');
        enterHint(p.opts);
        break;
    }
    this.ui.setPrompt(prompt, options, hint.join(' · '));
  }

  /** Recomputes the preview of a point or number request and asks for a frame. */
  updatePreview(): void {
    const p = this.pending;
    const plane = this.running?.ctx.plane;
    const cursor = this.cursor;
    if (p && plane && cursor) {
      let curves: PreviewResult | undefined;
      if (p.type === 'point' && p.opts.preview) curves = p.opts.preview(this.planePoint(cursor));
      else if (p.type === 'number' && p.opts.preview && p.opts.base) {
        curves = p.opts.preview(vecDist(p.opts.base, this.planePoint(cursor)));
      }
      if (curves) this.view.setPreview(curves.map((curve: Curve2D) => ({ curve, plane })));
    }
    this.view.requestRender();
  }

  /** Applies typed locks and Shift to a cursor point of a point request with a
   * base on the command's untilted plane of the view's kind. */
  constrain(point: Vec3, kind: PlaneKind, shift: boolean): Vec3 {
    const p = this.pending;
    const plane = this.running?.ctx.plane;
    if (p?.type !== 'point' || !p.opts.base || !plane || plane.kind !== kind || plane.xf) return point;
    const base = p.opts.base;
    const d = vecSub(worldToPlane(plane, point), base);
    const { distance: lockedLength, angle: lockedAngle } = this.lock;
    let direction: Vec2 = vecPolar(Math.atan2(d[1], d[0]));
    let distance = Math.hypot(d[0], d[1]);
    if (lockedAngle !== null) {
      direction = vecPolar((lockedAngle * Math.PI) / 180);
      distance = vecDot(d, direction);
    } else if (shift) {
      const quarter = Math.PI / 2;
      direction = vecPolar(Math.round(Math.atan2(d[1], d[0]) / quarter) * quarter);
      distance = vecDot(d, direction);
    }
    if (lockedLength !== null) distance = distance < 0 ? -lockedLength : lockedLength;
    if (lockedAngle === null && lockedLength === null && !shift) return point;
    return planeToWorld(plane, vecAdd(base, [direction[0] * distance, direction[1] * distance]));
  }

  // ---- answers from the views ----

  onCursor(pointer: ViewPointer | null): void {
    this.cursor = pointer;
    const t = this.pending?.type;
    if (t === 'point' || t === 'number') this.updatePreview();
  }

  /** Answers the pending request from a click; true when the click was used. */
  onClick(pointer: ViewPointer): boolean {
    const p = this.pending;
    const ctx = this.running?.ctx;
    if (!p || !ctx) return false;
    switch (p.type) {
      case 'point':
        if (!ctx.plane) ctx.plane = { kind: pointer.plane, offset: axisPlaneOffset(pointer.plane, pointer.point) };
        this.answer({ t: 'point', p: this.planePoint(pointer) });
        return true;
      case 'number': {
        const base = p.opts.base;
        if (base && ctx.plane) {
          const v = vecDist(base, this.planePoint(pointer));
          // A click on the base itself would give a zero distance: swallowed.
          if (v > 1e-9) this.answer({ t: 'number', v, fromPoint: true });
        }
        return true;
      }
      case 'pick': {
        const filter = p.opts.filter ?? acceptAll;
        const entity = this.view.pick(pointer.slot, pointer.screen).find(filter);
        if (!entity) {
          this.ui.flash('Dort ist keine passende Kurve.', 'error');
          return true;
        }
        if (!ctx.plane) ctx.plane = entity.plane;
        this.answer({ t: 'curve', entity, point: worldToPlane(entity.plane, pointer.point) });
        return true;
      }
      case 'objects': {
        const hit: Entity | Body | undefined =
          this.view.pick(pointer.slot, pointer.screen).find(p.filter) ??
          (p.bodyFilter ? this.view.pickBodies(pointer.slot, pointer.screen).find(p.bodyFilter) : undefined);
        if (hit) {
          this.doc.select([hit.id], pointer.ctrl ? 'remove' : 'toggle');
          if (p.single) this.finishObjects();
        }
        return true;
      }
      case 'edge': {
        const pick = this.view.pickEdge(pointer.slot, pointer.screen, p.opts.filter ?? acceptAll);
        const body = pick ? this.doc.body(pick.bodyId) : undefined;
        if (!pick || !body) this.ui.flash('Dort ist keine Kante.', 'error');
        else this.answer({ t: 'edge', body, edge: pick.edge, point: pick.point });
        return true;
      }
      case 'face': {
        const pick = this.view.pickFace?.(pointer.slot, pointer.screen, p.opts.filter ?? acceptAll) ?? null;
        const body = pick ? this.doc.body(pick.bodyId) : undefined;
        if (!pick || !body) this.ui.flash('Dort ist keine passende Fläche.', 'error');
        else this.answer({ t: 'face', body, face: pick.face, point: pick.point, normal: pick.normal });
        return true;
      }
      case 'stroke':
        return false;
    }
  }

  get wantsStroke(): boolean {
    return this.pending?.type === 'stroke';
  }

  get wantsFingerStroke(): boolean {
    return this.pending?.type === 'stroke' && !!this.pending.opts.finger;
  }

  get isStroking(): boolean {
    return this.stroking !== null;
  }

  strokeStart(pointer: ViewPointer): void {
    const ctx = this.running?.ctx;
    if (this.pending?.type !== 'stroke' || !ctx) return;
    const at = pointer.free ?? pointer.point;
    if (!ctx.plane) ctx.plane = { kind: pointer.plane, offset: axisPlaneOffset(pointer.plane, at) };
    this.stroking = [];
    this.addStrokePoint(pointer, ctx.plane);
  }

  strokeMove(pointer: ViewPointer): void {
    const plane = this.running?.ctx.plane;
    if (!this.stroking || !plane) return;
    this.addStrokePoint(pointer, plane);
    const p = this.pending;
    if (p?.type === 'stroke') p.opts.onPoints?.(this.stroking);
  }

  strokeEnd(pointer: ViewPointer): void {
    const plane = this.running?.ctx.plane;
    if (!this.stroking || !plane) return;
    this.addStrokePoint(pointer, plane);
    const points = this.stroking;
    this.stroking = null;
    if (this.pending?.type === 'stroke') this.answer({ t: 'stroke', points });
  }

  private addStrokePoint(pointer: ViewPointer, plane: Plane): void {
    const [x, y] = worldToPlane(plane, pointer.free ?? pointer.point);
    // Points go into the one growing list that onPoints receives by reference.
    this.stroking?.push([x, y, pointer.pressure || 0.5]);
  }

  /** Applies a window selection; during an objects request a plain window adds. */
  onWindowSelected(ids: readonly string[], mode: WindowSelectMode): void {
    const p = this.pending;
    if (this.running && p?.type !== 'objects') return;
    const objects = p?.type === 'objects' ? p : null;
    const chosen: string[] = [];
    for (const id of ids) {
      const entity = this.doc.entity(id);
      if (entity) {
        if (!objects || objects.filter(entity)) chosen.push(id);
        continue;
      }
      const body = this.doc.body(id);
      if (body && (!objects || (objects.bodyFilter && objects.bodyFilter(body)))) chosen.push(id);
    }
    const selectMode: SelectMode = objects && mode === 'replace' ? 'add' : mode;
    this.doc.select(chosen, selectMode);
  }

  /** Ends a pending objects request from the current selection. */
  finishObjects(): void {
    const p = this.pending;
    if (p?.type !== 'objects') return;
    const entities = this.doc.selectedEntities().filter(p.filter);
    const bodies = p.bodyFilter ? this.doc.selectedBodies().filter(p.bodyFilter) : [];
    if (entities.length === 0 && bodies.length === 0 && !p.allowEmpty) {
      this.ui.flash('Nichts gewählt.', 'error');
      return;
    }
    this.answer(p.mixed ? { entities, bodies } : entities);
  }

  // ---- answers from the command line ----

  /** Handles one line of the command line. */
  submit(text: string): void {
    if (!this.running) {
      const trimmed = text.trim();
      this.ui.clearInput();
      if (!trimmed) {
        this.repeatLast();
        return;
      }
      const [def, ...others] = this.findCommands(trimmed);
      if (!def) {
        this.ui.flash(`Unbekannter Befehl: ${trimmed}`, 'error');
        return;
      }
      void this.run(def.id);
      const twin = others.find((d) => sameName(d, trimmed));
      if (twin) this.ui.flash(`„${trimmed}“: ${def.label} gestartet – für ${twin.label} „${this.ownName(twin, trimmed)}“ eintippen.`);
      return;
    }
    const p = this.pending;
    if (!p) return;
    const options = p.type === 'objects' ? (p.switches?.options() ?? []) : (p.opts.options ?? []);
    const unitless =
      (p.type === 'number' && !!p.opts.unitless) ||
      (p.type === 'point' && !!p.opts.acceptNumber && !!p.opts.numberUnitless);
    const input = parseCommandInput(text, { unit: this.unit, options, unitless });
    this.ui.clearInput();
    if (input.kind === 'option') {
      this.selectOption(input.key);
      return;
    }
    switch (p.type) {
      case 'objects':
        if (input.kind === 'empty') this.finishObjects();
        return;
      case 'pick':
      case 'stroke':
      case 'edge':
      case 'face':
        if (input.kind === 'empty' && p.opts.allowEnter) this.answer({ t: 'enter' });
        return;
      case 'number': {
        if (input.kind === 'empty') {
          this.answer(p.opts.default !== undefined ? { t: 'number', v: p.opts.default } : { t: 'enter' });
          return;
        }
        const v = input.kind === 'number' ? input.value : input.kind === 'polar' ? input.distance : null;
        if (v === null || (p.opts.min !== undefined && v < p.opts.min)) {
          this.ui.flash('Bitte eine gültige Zahl eingeben.', 'error');
          return;
        }
        this.answer({ t: 'number', v });
        return;
      }
      case 'point':
        this.submitPoint(p, input);
        return;
    }
  }

  private submitPoint(
    p: Extract<PendingRequest, { type: 'point' }>,
    input: ReturnType<typeof parseCommandInput>,
  ): void {
    const ctx = this.running?.ctx;
    if (!ctx) return;
    const base = p.opts.base;
    switch (input.kind) {
      case 'empty':
        if (p.opts.allowEnter) this.answer({ t: 'enter' });
        return;
      case 'point':
        if (!ctx.plane) ctx.plane = { kind: this.cursor?.plane ?? 'xy', offset: 0 };
        this.answer({ t: 'point', p: input.p });
        return;
      case 'relative':
        if (!base) this.ui.flash('Relative Eingabe braucht einen vorherigen Punkt.', 'error');
        else this.answer({ t: 'point', p: vecAdd(base, input.d) });
        return;
      case 'number':
        if (p.opts.acceptNumber) {
          this.answer({ t: 'number', v: input.value });
          return;
        }
        if (!base) {
          this.ui.flash('Für eine Länge zuerst einen Startpunkt setzen.', 'error');
          return;
        }
        this.lock.distance = Math.abs(input.value);
        break;
      case 'polar':
        if (!base) {
          this.ui.flash('Für Länge/Winkel zuerst einen Startpunkt setzen.', 'error');
          return;
        }
        if (input.distance !== null) this.lock.distance = Math.abs(input.distance);
        this.lock.angle = input.angleDeg;
        break;
      case 'invalid':
        this.ui.flash(`„${input.text}“ verstehe ich nicht.`, 'error');
        return;
      case 'option':
        return;
    }
    const { distance, angle } = this.lock;
    if (base && distance !== null && angle !== null) {
      this.answer({ t: 'point', p: vecAdd(base, vecPolar((angle * Math.PI) / 180, distance)) });
      return;
    }
    this.showPrompt();
    this.updatePreview();
  }

  /** Chooses an option: an objects request stays open and shows its prompt again. */
  selectOption(key: string): void {
    const p = this.pending;
    if (!p) return;
    if (p.type === 'objects') {
      p.switches?.onOption(key);
      this.showPrompt();
      return;
    }
    this.answer({ t: 'option', key });
  }

  /** Esc: cancels the running command's request, or clears the selection when idle. */
  escape(): void {
    if (this.running) this.cancel();
    else this.doc.clearSelection();
  }

  cursorPlanePoint(): Vec2 | null {
    return this.cursor ? this.planePoint(this.cursor) : null;
  }

  /** The pointer in the command plane, or reduced to its view plane without one. */
  planePoint(pointer: ViewPointer): Vec2 {
    const plane = this.running?.ctx.plane;
    return plane ? worldToPlane(plane, pointer.point) : axisPlaneCoords(pointer.plane, pointer.point);
  }

  private answer(value: RequestAnswer): void {
    const p = this.settle();
    p?.resolve(value);
  }

  private formatLength(mm: number): string {
    return formatLength(mm, this.unit);
  }
}

/** A number rounded to 3 decimals with a decimal comma. */
function roundedText(x: number): string {
  const r = Math.round(x * 1000) / 1000;
  return String(Object.is(r, -0) ? 0 : r).replace('.', ',');
}

