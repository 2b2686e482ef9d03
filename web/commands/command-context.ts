// The object a running command sees: a small vocabulary of "ask" operations
// over the engine's single pending request, the command's sketch plane, option
// memory, previews and messages.
import type { Curve2D } from '../geometry/curve';
import { formatLength, type LengthUnit } from '../geometry/length';
import type { Plane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import { CommandCancelled } from './command-cancelled';
import type { CommandEngine, SolidsService } from './command-engine';
import { commandMemory } from './command-memory';
import type {
  BodyPartOptions,
  InputResult,
  MixedSelection,
  NumberOptions,
  ObjectSwitches,
  PickOptions,
  PointOptions,
  PreviewItem,
  StrokeOptions,
} from './command-types';
import type { FlashKind } from './command-ui';

type Prompted<T> = Omit<T, 'prompt'>;

export interface ObjectsQuery {
  readonly filter?: (entity: Entity) => boolean;
  readonly single?: boolean;
  readonly allowEmpty?: boolean;
}

export interface SelectionQuery {
  /** false: no curves; a function: those curves; otherwise all curves. */
  readonly curves?: boolean | ((entity: Entity) => boolean);
  /** true: all bodies; a function: those bodies; otherwise no bodies. */
  readonly bodies?: boolean | ((body: Body) => boolean);
  readonly single?: boolean;
  readonly allowEmpty?: boolean;
  readonly switches?: ObjectSwitches;
}

export interface BodiesQuery {
  readonly filter?: (body: Body) => boolean;
  readonly single?: boolean;
  readonly allowEmpty?: boolean;
  readonly switches?: ObjectSwitches;
}

const all = (): boolean => true;
const none = (): boolean => false;

export class CommandContext {
  readonly engine: CommandEngine;
  readonly doc: DrawingDocument;
  /** The command's sketch plane: fixed by its first click, typed point, stroke
   * or picked curve; commands may also set or clear it. */
  plane: Plane | null = null;

  constructor(engine: CommandEngine) {
    this.engine = engine;
    this.doc = engine.doc;
  }

  get unit(): LengthUnit {
    return this.engine.unit;
  }

  get solids(): SolidsService {
    const solids = this.engine.solids;
    if (!solids) throw new Error('Der 3D-Kern ist hier nicht verfügbar.');
    return solids;
  }

  /** A length in the display unit. */
  fmt(mm: number): string {
    return formatLength(mm, this.unit);
  }

  /** The remembered value (a stored null or false as stored), else the default. */
  remember<T>(key: string, fallback: T): T {
    return commandMemory.has(key) ? (commandMemory.get(key) as T) : fallback;
  }

  store(key: string, value: unknown): void {
    commandMemory.set(key, value);
  }

  /** Resolves to point, number (with acceptNumber), enter or option. */
  getPoint(opts: PointOptions): Promise<InputResult> {
    return this.ask({ type: 'point', opts });
  }

  /** The point, or CommandCancelled for any other answer. */
  async point(prompt: string, opts: Prompted<PointOptions> = {}): Promise<Vec2> {
    const r = await this.getPoint({ prompt, ...opts });
    if (r.t === 'point') return r.p;
    throw new CommandCancelled();
  }

  /** Resolves to number, enter or option. */
  getNumber(opts: NumberOptions): Promise<InputResult> {
    return this.ask({ type: 'number', opts });
  }

  /** The value, or CommandCancelled for any other answer. */
  async number(opts: NumberOptions): Promise<number> {
    const r = await this.getNumber(opts);
    if (r.t === 'number') return r.v;
    throw new CommandCancelled();
  }

  /** Entities: the current selection when it fits, else asks. */
  async getObjects(prompt: string, query: ObjectsQuery = {}): Promise<Entity[]> {
    const filter = query.filter ?? all;
    const selected = this.doc.selectedEntities().filter(filter);
    if (selected.length > 0 && (!query.single || selected.length === 1)) return selected;
    const answer = await this.engine.request(
      {
        type: 'objects',
        prompt,
        filter,
        bodyFilter: null,
        mixed: false,
        single: !!query.single,
        allowEmpty: !!query.allowEmpty,
      },
      this,
    );
    return answer as Entity[];
  }

  /** Entities and bodies: the current selection when it fits, else asks. */
  async getSelection(prompt: string, query: SelectionQuery = {}): Promise<MixedSelection> {
    const filter = query.curves === false ? none : typeof query.curves === 'function' ? query.curves : all;
    const bodyFilter = query.bodies === true ? all : typeof query.bodies === 'function' ? query.bodies : null;
    const entities = this.doc.selectedEntities().filter(filter);
    const bodies = bodyFilter ? this.doc.selectedBodies().filter(bodyFilter) : [];
    const n = entities.length + bodies.length;
    if (n >= 1 && (!query.single || n === 1)) return { entities, bodies };
    const answer = await this.engine.request(
      {
        type: 'objects',
        prompt,
        filter,
        bodyFilter,
        mixed: true,
        single: !!query.single,
        allowEmpty: !!query.allowEmpty,
        switches: query.switches,
      },
      this,
    );
    return answer as MixedSelection;
  }

  async getBodies(prompt: string, query: BodiesQuery = {}): Promise<Body[]> {
    const { filter, ...rest } = query;
    return (await this.getSelection(prompt, { ...rest, curves: false, bodies: filter ?? true })).bodies;
  }

  /** Resolves to edge, enter or option. */
  getEdge(opts: BodyPartOptions): Promise<InputResult> {
    return this.ask({ type: 'edge', opts });
  }

  /** Resolves to face, enter or option. */
  getFace(opts: BodyPartOptions): Promise<InputResult> {
    return this.ask({ type: 'face', opts });
  }

  /** Resolves to curve, enter or option. */
  pick(prompt: string, opts: Prompted<PickOptions> = {}): Promise<InputResult> {
    return this.ask({ type: 'pick', prompt, opts: { prompt, ...opts } });
  }

  /** The picked curve, or CommandCancelled for any other answer. */
  async pickCurve(
    prompt: string,
    filter?: (entity: Entity) => boolean,
  ): Promise<Extract<InputResult, { t: 'curve' }>> {
    const r = await this.pick(prompt, { filter });
    if (r.t === 'curve') return r;
    throw new CommandCancelled();
  }

  /** Resolves to stroke, enter or option. */
  getStroke(opts: StrokeOptions): Promise<InputResult> {
    return this.ask({ type: 'stroke', opts });
  }

  /** Shows an element in the command line's panel slot; null hides it. */
  panel(element: HTMLElement | null): void {
    this.engine.ui.setPanel(element);
  }

  /** The cursor in the command plane, or null outside the views. */
  get cursor(): Vec2 | null {
    return this.engine.cursorPlanePoint();
  }

  /** Shows curves on the context's plane; without a plane clears the preview. */
  preview(curves: readonly Curve2D[]): void {
    const plane = this.plane;
    this.engine.view.setPreview(plane ? curves.map((curve) => ({ curve, plane })) : []);
  }

  previewItems(items: readonly PreviewItem[]): void {
    this.engine.view.setPreview(items);
  }

  message(text: string, kind: FlashKind = 'info'): void {
    this.engine.ui.flash(text, kind);
  }

  private async ask(request: Parameters<CommandEngine['request']>[0]): Promise<InputResult> {
    return (await this.engine.request(request, this)) as InputResult;
  }
}
