// Free-hand drawing: pressure-sensitive sketch strokes that keep their pen
// style, one stroke fitted to an exact curve (or a recognised shape), sketch
// strokes turned into curves, dragging vanishing points, and one command per pen.
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import type { DrawingDocument } from '../document/drawing-document';
import { type Entity, isSketchStroke } from '../document/entity';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition, CommandOption, StrokePoint as EnginePoint } from '../commands/command-types';
import { addRecentBrush } from '../commands/recent-lists';
import { brushDefs, brushOrder } from '../strokes/brushes';
import { conditionStroke, type ConditioningSettings } from '../strokes/conditioning';
import { LiveConditioning } from '../strokes/live-conditioning';
import { moveVanishingPoint, nearestVanishingPoint, type PerspectiveGuide, snapToPerspective } from '../strokes/perspective';
import { recognizeShape, type ShapeRecognition } from '../strokes/shape-recognition';
import { fitStrokeCurve } from '../strokes/stroke-fitting';
import type { StrokePoint } from '../strokes/stroke-point';
import { addRecentColor, currentStrokeStyle, getBrushState, updateBrushState } from './brush-state';
import type { SketchCommandHooks } from './sketch-hooks';
import { countText } from '../base/german-count';

const isTopView = (plane: Plane | null): plane is Plane => !!plane && plane.kind === 'xy' && !plane.xf;

/** The guide straight sketch strokes snap to: only in the top view; the current
 * layer's when both are visible, else the first visible layer's visible guide. */
export function activeSketchGuide(doc: DrawingDocument, plane: Plane | null): PerspectiveGuide | null {
  if (!isTopView(plane)) return null;
  const current = doc.currentSketchLayer;
  if (current.visible && current.guide?.visible) return current.guide;
  return doc.state.layers.find((l) => l.visible && l.guide?.visible)?.guide ?? null;
}

/** How a stroke of this width is conditioned with the current brush settings. */
export function sketchConditioning(width: number, guide: PerspectiveGuide | null): ConditioningSettings {
  const s = getBrushState();
  const fine = !!brushDefs[s.brush]?.fineSmoothing;
  const snap = guide ? (start: Vec2, end: Vec2) => snapToPerspective(guide, start, end) : undefined;
  return {
    minDistance: Math.max(0.02, 0.1 * width),
    thinSmooth: !(fine && s.stabilizer === 0),
    straight: s.straight ? { spacing: Math.max(0.25, 0.5 * width), snap } : null,
    strength: s.stabilizer,
    strong: fine,
  };
}

/** Thins the raw stroke, then straightens it (straight mode) or smooths it. */
export function prepareSketchPoints(
  points: readonly StrokePoint[],
  width: number,
  guide: PerspectiveGuide | null,
): StrokePoint[] {
  return conditionStroke(points, sketchConditioning(width, guide));
}

const round3 = (v: number) => Math.round(v * 1000) / 1000;
const planar = (points: readonly (readonly number[])[]): Vec2[] => points.map((p) => [p[0], p[1]]);

const samePoint = (a: StrokePoint, b: StrokePoint): boolean => a === b || (a[0] === b[0] && a[1] === b[1] && a[2] === b[2]);

/**
 * The live stroke's points with their pressures as the stroke stores them,
 * so that the live stroke shows the very stroke that is stored at pen-up and
 * the scene can take its mesh over. Points the last call saw keep their copies.
 * The list is this object's own and changes with the next call.
 */
export class StoredPressures {
  /** The points of the last call, as a copy: the conditioning hands in its own list, which it changes in place. */
  private readonly input: StrokePoint[] = [];
  private readonly output: StrokePoint[] = [];

  update(points: readonly StrokePoint[]): readonly StrokePoint[] {
    const same = Math.min(points.length, this.input.length);
    let i = 0;
    while (i < same && samePoint(points[i], this.input[i])) i++;
    this.input.length = this.output.length = i;
    for (; i < points.length; i++) {
      this.input.push(points[i]);
      this.output.push([points[i][0], points[i][1], round3(points[i][2])]);
    }
    return this.output;
  }
}

async function runSketch(ctx: CommandContext, hooks: SketchCommandHooks): Promise<void> {
  const bar = hooks.brushBar();
  if (bar) ctx.panel(bar);
  addRecentBrush(getBrushState().brush);
  let count = 0;
  try {
    for (;;) {
      // Each stroke lies in the plane of the view in which it starts.
      ctx.plane = null;
      // The stroke grows by a sample per pointer move: its conditioning continues instead of starting over.
      const live = new LiveConditioning();
      const stored = new StoredPressures();
      const r = await ctx.getStroke({
        prompt:
          count > 0
            ? `Skizzieren (${countText(count, 'Strich', 'Striche')})`
            : ctx.engine.touch
              ? 'Skizzieren – mit Stift oder Finger zeichnen'
              : 'Skizzieren – mit gedrückter Maustaste oder Stift zeichnen',
        allowEnter: true,
        enterHint: 'Enter oder Esc = fertig',
        onPoints: (raw: EnginePoint[]) => {
          const plane = ctx.plane;
          if (!plane) return;
          const style = currentStrokeStyle();
          hooks.setLiveStroke({
            points: stored.update(live.update(raw, sketchConditioning(style.width, activeSketchGuide(ctx.doc, plane)))),
            style: { ...style, pressure: [] },
            plane,
          });
        },
      });
      hooks.setLiveStroke(null);
      if (r.t !== 'stroke' || !ctx.plane) return;
      const style = currentStrokeStyle();
      const points = prepareSketchPoints(r.points, style.width, activeSketchGuide(ctx.doc, ctx.plane));
      if (points.length === 0) continue;
      // A tap is still a visible dot: two points a micrometre apart.
      if (points.length === 1) points.push([points[0][0] + 0.001, points[0][1], points[0][2]]);
      ctx.doc.addEntities(
        [
          {
            curve: { type: 'polyline', points: planar(points), closed: false },
            plane: ctx.plane,
            sketch: { ...style, pressure: points.map((p) => round3(p[2])) },
          },
        ],
        'Skizzieren',
      );
      addRecentColor(style.color);
      count++;
    }
  } finally {
    hooks.setLiveStroke(null);
  }
}

/**
 * The raw stroke being drawn as a polyline for the preview. The pointer only
 * adds samples at the end of the stroke's one growing list, so the polyline's
 * points array grows along with it and only the new samples are copied; the
 * drawing scene then extends the shown line by them as well. A new list (the
 * next stroke) starts a new array, so a shown array is only ever appended to.
 */
export class RawStrokePreview {
  private raw: readonly EnginePoint[] | null = null;
  private points: Vec2[] = [];

  /** The stroke as a polyline, or null below two samples. */
  update(raw: readonly EnginePoint[]): Curve2D | null {
    if (raw !== this.raw || raw.length < this.points.length) {
      this.raw = raw;
      this.points = [];
    }
    for (let i = this.points.length; i < raw.length; i++) this.points.push([raw[i][0], raw[i][1]]);
    return raw.length >= 2 ? { type: 'polyline', points: this.points, closed: false } : null;
  }
}

async function runFreehand(ctx: CommandContext, hooks: SketchCommandHooks): Promise<void> {
  let stroke: StrokePoint[] | null = null;
  let shape: ShapeRecognition | null = null;
  let useShape = false;
  let smoothing = getBrushState().smoothing;
  /** The options of the waiting request. */
  let options: CommandOption[] = [];
  const result = (): Curve2D | null => {
    if (!stroke) return null;
    return useShape && shape ? shape.curve : fitStrokeCurve(stroke, smoothing);
  };
  const showResult = () => {
    const c = result();
    ctx.preview(c ? [c] : []);
  };
  const showPanel = () =>
    ctx.panel(
      hooks.smoothingPanel({
        value: smoothing,
        onInput: (v) => {
          smoothing = v;
          const wasShape = useShape;
          useShape = false;
          updateBrushState({ smoothing: v });
          showResult();
          // The shape option of the waiting request now offers the shape again.
          if (wasShape && shape) {
            options[0] = { key: 'shape', label: `Als${shape.label}` };
            ctx.engine.showPrompt();
          }
        },
        shape: shape ? { label: shape.label, active: useShape, onToggle: () => ctx.engine.selectOption('shape') } : undefined,
        onAccept: () => ctx.engine.submit(''),
      }),
    );
  const raw = new RawStrokePreview();
  const rawPreview = (points: EnginePoint[]) => {
    const curve = raw.update(points);
    if (curve) ctx.preview([curve]);
  };

  for (;;) {
    options = [];
    if (shape) options.push({ key: 'shape', label: useShape ? 'AlsKurve' : `Als${shape.label}` });
    options.push({ key: 'accept', label: 'Übernehmen' });
    const r = await ctx.getStroke(
      stroke
        ? {
            prompt: 'Glättung einstellen – Enter = übernehmen, neu zeichnen = ersetzen',
            allowEnter: true,
            enterHint: 'Enter = übernehmen',
            options,
            onPoints: rawPreview,
          }
        : { prompt: 'Freihand zeichnen – wird zur CAD-Kontur', onPoints: rawPreview },
    );
    if (r.t === 'stroke') {
      if (r.points.length >= 3) {
        stroke = r.points;
        shape = recognizeShape(stroke);
        useShape = false;
        showPanel();
      }
      showResult();
      continue;
    }
    if (r.t === 'option' && r.key === 'shape') {
      useShape = !useShape;
      showPanel();
      showResult();
      continue;
    }
    if (r.t === 'enter' || (r.t === 'option' && r.key === 'accept')) {
      const curve = result();
      if (!curve || !ctx.plane) throw new CommandCancelled();
      const used = useShape && shape ? shape : null;
      ctx.doc.addEntities([{ curve, plane: ctx.plane }], used ? used.label : 'Freihand');
      ctx.message(used ? `${used.label} übernommen` : `Kontur übernommen (Glättung ${Math.round(smoothing * 100)} %)`);
      return;
    }
    throw new CommandCancelled();
  }
}

/** The stroke's points: a polyline's points, or both ends of a line. */
function strokePoints(e: Entity): Vec2[] {
  const c = e.curve;
  if (c.type === 'polyline') return c.points;
  if (c.type === 'line') return [c.a, c.b];
  return [];
}

async function runSketchToCurve(ctx: CommandContext, hooks: SketchCommandHooks): Promise<void> {
  const strokes = await ctx.getObjects('Skizzenstriche wählen, die zu CAD-Kurven werden sollen', { filter: isSketchStroke });
  ctx.doc.clearSelection();
  let smoothing = getBrushState().smoothing;
  const fit = () =>
    strokes.flatMap((s) => {
      const curve = fitStrokeCurve(strokePoints(s), smoothing);
      return curve ? [{ curve, plane: s.plane }] : [];
    });
  let results = fit();
  const show = () => ctx.previewItems(results);
  ctx.panel(
    hooks.smoothingPanel({
      value: smoothing,
      count: strokes.length,
      onInput: (v) => {
        smoothing = v;
        updateBrushState({ smoothing: v });
        results = fit();
        show();
      },
      onAccept: () => ctx.engine.submit(''),
    }),
  );
  show();
  let remove = ctx.remember('toCurve.remove', false);
  for (;;) {
    const r = await ctx.getPoint({
      prompt: 'Glättung einstellen – Enter = umwandeln',
      allowEnter: true,
      enterHint: 'Enter = umwandeln',
      options: [{ key: 'remove', label: 'OriginalLöschen', value: remove ? 'Ja' : 'Nein' }],
    });
    if (r.t === 'point') continue;
    if (r.t === 'option' && r.key === 'remove') {
      remove = !remove;
      ctx.store('toCurve.remove', remove);
      continue;
    }
    if (r.t !== 'enter') throw new CommandCancelled();
    const doc = ctx.doc;
    doc.transact('In Kontur', () => {
      if (results.length) doc.addEntities(results);
      if (remove) doc.removeEntities(strokes.map((s) => s.id));
    });
    ctx.message(`${results.length} Kontur(en) erzeugt (aktuelle CAD-Ebene „${doc.currentLayer.name}“)`);
    return;
  }
}

async function runPerspective(ctx: CommandContext, hooks: SketchCommandHooks): Promise<void> {
  const doc = ctx.doc;
  const layerId = doc.currentLayer.id;
  const initial = doc.currentLayer.guide;
  if (!initial) {
    ctx.message('Die aktuelle Ebene hat keine Perspektive – unter Ebenen mit + anlegen', 'error');
    return;
  }
  if (!initial.visible) doc.setLayerGuide(layerId, { ...initial, visible: true }, 'Fluchtpunkte einblenden');
  const moved = (guide: PerspectiveGuide, points: readonly EnginePoint[]): PerspectiveGuide => {
    const first = points[0];
    const last = points[points.length - 1];
    const index = nearestVanishingPoint(guide, [first[0], first[1]]);
    const vp = guide.vps[index];
    return moveVanishingPoint(guide, index, [vp[0] + last[0] - first[0], vp[1] + last[1] - first[1]]);
  };
  try {
    for (;;) {
      const guide = doc.layer(layerId)?.guide;
      if (!guide) return;
      ctx.plane = null;
      // The stroke grows by a sample per pointer move: its conditioning continues instead of starting over.
      const live = new LiveConditioning();
      const r = await ctx.getStroke({
        prompt: 'Fluchtpunkt verschieben – irgendwo nahe am Punkt ziehen',
        allowEnter: true,
        enterHint: 'Enter oder Esc = fertig',
        options: [{ key: 'done', label: 'Fertig' }],
        onPoints: (points) => {
          if (isTopView(ctx.plane) && points.length > 0) hooks.previewGuide(layerId, moved(guide, points));
        },
      });
      hooks.previewGuide(layerId, null);
      if (r.t !== 'stroke') return;
      if (!isTopView(ctx.plane)) {
        ctx.message('Fluchtpunkte lassen sich nur in der Draufsicht verschieben', 'error');
        continue;
      }
      if (r.points.length < 2) continue;
      doc.setLayerGuide(layerId, moved(guide, r.points), 'Fluchtpunkt verschieben');
    }
  } finally {
    hooks.previewGuide(layerId, null);
  }
}

const sketchDef = (
  id: string,
  label: string,
  aliases: string[],
  icon: string,
  run: (ctx: CommandContext) => Promise<void>,
  extra: Partial<CommandDefinition> = {},
): CommandDefinition => ({ id, label, aliases, group: 'draw', icon, run, ...extra });

/** The sketch commands in registry order: sketch, freehand, sketchToCurve,
 * perspective, then one command per pen (all but the one labelled "Pinsel"). */
export function sketchCommands(hooks: SketchCommandHooks): CommandDefinition[] {
  const pens = brushOrder
    .map((id) => ({ id, def: brushDefs[id] }))
    .filter((p) => p.def && p.def.label !== 'Pinsel')
    .map(({ id, def }) =>
      sketchDef(
        `brush-${id}`,
        def?.label ?? id,
        id === 'pencilHB' ? ['pencilHB', 'Bleistift2', 'BleistiftBeta'] : [id],
        'brush',
        async (ctx) => {
          updateBrushState({ brush: id });
          await runSketch(ctx, hooks);
        },
      ),
    );
  return [
    sketchDef('sketch', 'Pinsel', ['P', 'Skizze', 'Skizzieren', 'Sketch'], 'brush', (ctx) => runSketch(ctx, hooks)),
    sketchDef('freehand', 'Freihand', ['FH', 'Freehand'], 'freehand', (ctx) => runFreehand(ctx, hooks)),
    sketchDef('sketchToCurve', 'InKontur', ['IK', 'SkizzeZuKontur'], 'sketchToCurve', (ctx) => runSketchToCurve(ctx, hooks), {
      short: 'In Kontur',
      group: 'edit',
    }),
    sketchDef('perspective', 'Fluchtpunkte', ['FP', 'Perspektive', 'Fluchtpunkt'], 'perspective', (ctx) =>
      runPerspective(ctx, hooks),
    ),
    ...pens,
  ];
}
