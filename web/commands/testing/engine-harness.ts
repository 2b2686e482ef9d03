// A command engine over a stub view and a recording command line, for tests
// of the engine and of the commands that run on it.
import type { LengthUnit } from '../../geometry/length';
import { type PlaneKind, axisPlanePoint } from '../../geometry/plane';
import type { Vec2, Vec3 } from '../../geometry/vec';
import type { Body } from '../../document/body';
import { DrawingDocument } from '../../document/drawing-document';
import type { Entity } from '../../document/entity';
import { CommandEngine } from '../command-engine';
import type { CommandOption, PreviewItem } from '../command-types';
import type { CommandUi, FlashKind } from '../command-ui';
import type { CommandViewAdapter, EdgePick, FacePick, ViewPointer } from '../view-adapter';

export interface PromptShown {
  readonly prompt: string;
  readonly options: readonly CommandOption[];
  readonly hint: string;
}

export class RecordingUi implements CommandUi {
  prompts: PromptShown[] = [];
  idle: string[] = [];
  flashes: { text: string; kind: FlashKind }[] = [];
  panel: HTMLElement | null = null;
  cleared = 0;

  setPrompt(prompt: string, options: readonly CommandOption[], hint = ''): void {
    this.prompts.push({ prompt, options, hint });
  }
  setIdle(text: string): void {
    this.idle.push(text);
  }
  setPanel(element: HTMLElement | null): void {
    this.panel = element;
  }
  clearInput(): void {
    this.cleared++;
  }
  flash(text: string, kind: FlashKind = 'info'): void {
    this.flashes.push({ text, kind });
  }
  get lastPrompt(): PromptShown | undefined {
    return this.prompts[this.prompts.length - 1];
  }
  get lastFlash(): { text: string; kind: FlashKind } | undefined {
    return this.flashes[this.flashes.length - 1];
  }
}

/** A view whose picks answer what the test puts into it. */
export class StubView implements CommandViewAdapter {
  preview: readonly PreviewItem[] = [];
  renders = 0;
  hints: (string | null)[] = [];
  entitiesUnderCursor: Entity[] = [];
  bodiesUnderCursor: Body[] = [];
  edge: EdgePick | null = null;
  face: FacePick | null = null;

  setPreview(items: readonly PreviewItem[]): void {
    this.preview = items;
  }
  pick(): Entity[] {
    return this.entitiesUnderCursor;
  }
  pickBodies(): Body[] {
    return this.bodiesUnderCursor;
  }
  pickEdge(_slot: number, _screen: [number, number], filter: (body: Body) => boolean): EdgePick | null {
    return this.edge && this.bodiesUnderCursor.some((b) => b.id === this.edge?.bodyId && filter(b)) ? this.edge : null;
  }
  pickFace(_slot: number, _screen: [number, number], filter: (body: Body) => boolean): FacePick | null {
    return this.face && this.bodiesUnderCursor.some((b) => b.id === this.face?.bodyId && filter(b)) ? this.face : null;
  }
  requestRender(): void {
    this.renders++;
  }
  setCursorHint(hint: string | null): void {
    this.hints.push(hint);
  }
}

/** A pointer at a plane point of a view kind (offset 0 unless given). */
export function pointerAt(
  p: Vec2,
  extra: Partial<ViewPointer> & { kind?: PlaneKind; offset?: number } = {},
): ViewPointer {
  const kind = extra.kind ?? extra.plane ?? 'xy';
  const point: Vec3 = extra.point ?? axisPlanePoint(kind, extra.offset ?? 0, p);
  return {
    point,
    plane: kind,
    slot: 0,
    screen: [0, 0],
    shift: false,
    ctrl: false,
    snap: null,
    free: extra.free ?? point,
    pressure: 0.5,
    pointerType: 'mouse',
    ...extra,
  };
}

export interface Harness {
  readonly doc: DrawingDocument;
  readonly view: StubView;
  readonly ui: RecordingUi;
  readonly engine: CommandEngine;
}

export function makeHarness(unit: LengthUnit = 'mm', doc = new DrawingDocument()): Harness {
  const view = new StubView();
  const ui = new RecordingUi();
  const engine = new CommandEngine(doc, view, ui, unit);
  return { doc, view, ui, engine };
}

/** Lets awaiting commands run on after an answer. */
export async function settleMicrotasks(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
