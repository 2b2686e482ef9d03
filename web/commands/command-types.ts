// The records shared by the command engine, its context and every command:
// definitions, the options a request offers, the requests themselves and what
// they resolve to.
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { Vec2, Vec3 } from '../geometry/vec';
import type { Body } from '../document/body';
import type { Entity } from '../document/entity';
import type { CommandContext } from './command-context';

export type CommandGroup = 'draw' | 'edit' | 'solid' | 'view' | 'cam';

export interface CommandDefinition {
  /** Unique, lower camel case. */
  readonly id: string;
  /** German name for toolbar, menus and prompts; also a typed name. */
  readonly label: string;
  readonly short?: string;
  /** Further typed names; the first one is shown in tooltips. */
  readonly aliases: readonly string[];
  /** `view` commands are not recorded as recent tools. */
  readonly group: CommandGroup;
  readonly icon: string;
  readonly run: (ctx: CommandContext) => Promise<void>;
}

/** One option a request offers; `value` is a short text shown after the label. */
export interface CommandOption {
  readonly key: string;
  readonly label: string;
  readonly value?: string;
}

/** A preview curve on its own plane. */
export interface PreviewItem {
  readonly curve: Curve2D;
  readonly plane: Plane;
}

/** What a preview function returns; nothing leaves the last preview standing. */
export type PreviewResult = readonly Curve2D[] | null | undefined | void;

/** One point of a stroke: plane coordinates and pen pressure. */
export type StrokePoint = [number, number, number];

interface BaseOptions {
  /** German question shown in the command line. */
  readonly prompt: string;
  readonly options?: readonly CommandOption[];
  /** Enter (an empty line) answers the request with `enter`. */
  readonly allowEnter?: boolean;
  /** Default "Enter = fertig". */
  readonly enterHint?: string;
}

export interface PointOptions extends BaseOptions {
  /** The previous point: enables rubber band, relative input, locks and Shift. */
  readonly base?: Vec2;
  readonly preview?: (cursor: Vec2) => PreviewResult;
  /** Extra points offered to the cursor as end points. */
  readonly snapPoints?: readonly Vec2[];
  /** A bare typed number answers as a number. */
  readonly acceptNumber?: boolean;
  /** With acceptNumber: the number is read without unit. */
  readonly numberUnitless?: boolean;
}

export interface NumberOptions extends BaseOptions {
  /** Enables answering by a click at a distance from it. */
  readonly base?: Vec2;
  /** Called with the cursor's distance from base. */
  readonly preview?: (distance: number) => PreviewResult;
  readonly unitless?: boolean;
  /** The value Enter takes. */
  readonly default?: number;
  /** Smallest accepted typed value. */
  readonly min?: number;
}

export interface PickOptions extends BaseOptions {
  readonly filter?: (entity: Entity) => boolean;
}

export interface BodyPartOptions extends BaseOptions {
  /** Which bodies' edges or faces count. */
  readonly filter?: (body: Body) => boolean;
}

export interface StrokeOptions extends BaseOptions {
  /** Replaces the default drawing hint. */
  readonly hint?: string;
  /** A one-finger drag on a touch screen also draws. */
  readonly finger?: boolean;
  /** Called with the growing point list (the same array) after every new point. */
  readonly onPoints?: (points: StrokePoint[]) => void;
}

export type RequestOptions = PointOptions | NumberOptions | PickOptions | BodyPartOptions | StrokeOptions;

/** Toggles offered while an objects request stays open. */
export interface ObjectSwitches {
  /** Read anew each time the prompt is shown. */
  readonly options: () => readonly CommandOption[];
  readonly onOption: (key: string) => void;
}

export interface ObjectsRequest {
  readonly type: 'objects';
  readonly prompt: string;
  readonly filter: (entity: Entity) => boolean;
  /** null: bodies are not wanted. */
  readonly bodyFilter: ((body: Body) => boolean) | null;
  readonly mixed: boolean;
  readonly single: boolean;
  readonly allowEmpty: boolean;
  readonly switches?: ObjectSwitches;
}

export type InputRequest =
  | { readonly type: 'point'; readonly opts: PointOptions }
  | { readonly type: 'number'; readonly opts: NumberOptions }
  | ObjectsRequest
  | { readonly type: 'pick'; readonly prompt: string; readonly opts: PickOptions }
  | { readonly type: 'edge'; readonly opts: BodyPartOptions }
  | { readonly type: 'face'; readonly opts: BodyPartOptions }
  | { readonly type: 'stroke'; readonly opts: StrokeOptions };

export type InputResult =
  | { readonly t: 'point'; readonly p: Vec2 }
  | { readonly t: 'number'; readonly v: number; readonly fromPoint?: boolean }
  | { readonly t: 'option'; readonly key: string }
  | { readonly t: 'enter' }
  | { readonly t: 'curve'; readonly entity: Entity; readonly point: Vec2 }
  | { readonly t: 'edge'; readonly body: Body; readonly edge: number; readonly point: Vec3 }
  | { readonly t: 'face'; readonly body: Body; readonly face: number; readonly point: Vec3; readonly normal: Vec3 }
  | { readonly t: 'stroke'; readonly points: StrokePoint[] };

/** What a mixed objects request resolves to. */
export interface MixedSelection {
  readonly entities: Entity[];
  readonly bodies: Body[];
}

export type RequestAnswer = InputResult | Entity[] | MixedSelection;

/** The segment from the base to the cursor while a point or number request waits. */
export interface LiveSegment {
  readonly a: Vec2;
  readonly b: Vec2;
  readonly plane: Plane;
  readonly slot: number;
}
