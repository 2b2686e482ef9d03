// Fillet and chamfer between two picked curves, and rounding or chamfering
// every corner of chosen polylines.
import type { Curve2D } from '../geometry/curve';
import { CurveEditError } from '../geometry/curve-edit-error';
import { curveToPlane } from '../geometry/curve-transform';
import { chamferLines, type FilletResult, filletCurves } from '../geometry/fillet';
import { planePointToPlane, samePlane, samePlaneCoordinates } from '../geometry/plane';
import { roundPolylineCorners } from '../geometry/round-corners';
import type { Vec2 } from '../geometry/vec';
import { type Entity, isGeometryEntity } from '../document/entity';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandOption } from '../commands/command-types';
import { editEpsilon } from './edit-commands-transforms';

interface PickedCurve {
  readonly entity: Entity;
  readonly point: Vec2;
}

interface TwoCurveSettings {
  /** "die Verrundung" or "die Fase" */
  readonly what: string;
  readonly options: () => CommandOption[];
  /** Asks for the value behind an option key and remembers it. */
  readonly onOption: (key: string) => Promise<void>;
}

const polylineMessage = 'Bei Polylinien bitte „EckenVerrunden“ bzw. „EckenFasen“ nutzen oder vorher auflösen.';

const isLineArcOrPolyline = (e: Entity): boolean =>
  isGeometryEntity(e) && (e.curve.type === 'line' || e.curve.type === 'arc' || e.curve.type === 'polyline');

async function pickOne(ctx: CommandContext, prompt: string, settings: TwoCurveSettings): Promise<PickedCurve> {
  for (;;) {
    const r = await ctx.pick(prompt, { filter: isLineArcOrPolyline, options: settings.options() });
    if (r.t === 'option') {
      await settings.onOption(r.key);
      continue;
    }
    if (r.t !== 'curve') throw new CommandCancelled();
    return { entity: r.entity, point: r.point };
  }
}

/** The two curves of a fillet or chamfer; refusals pick again. */
async function pickTwoCurves(ctx: CommandContext, settings: TwoCurveSettings): Promise<[PickedCurve, PickedCurve]> {
  let first: PickedCurve;
  for (;;) {
    first = await pickOne(ctx, `Erste Kurve für ${settings.what} anklicken`, settings);
    if (first.entity.curve.type !== 'polyline') break;
    ctx.message(polylineMessage, 'error');
  }
  ctx.doc.select([first.entity.id]);
  for (;;) {
    const second = await pickOne(ctx, `Zweite Kurve für ${settings.what} anklicken`, settings);
    if (second.entity.curve.type === 'polyline') ctx.message(polylineMessage, 'error');
    else if (second.entity.id === first.entity.id) ctx.message('Bitte eine andere Kurve wählen.', 'error');
    else if (!samePlane(second.entity.plane, first.entity.plane)) ctx.message('Die Kurven liegen in verschiedenen Ebenen.', 'error');
    else {
      ctx.doc.clearSelection();
      return [first, second];
    }
  }
}

/** Runs the geometry in the first curve's coordinates and lands the result
 * as one step; a CurveEditError is shown and changes nothing. */
function applyTwoCurveEdit(
  ctx: CommandContext,
  first: PickedCurve,
  second: PickedCurve,
  label: string,
  edit: (c1: Curve2D, p1: Vec2, c2: Curve2D, p2: Vec2) => FilletResult,
): void {
  const p1 = first.entity.plane;
  const p2 = second.entity.plane;
  const same = samePlaneCoordinates(p1, p2);
  let result: FilletResult;
  try {
    result = edit(
      first.entity.curve,
      first.point,
      same ? second.entity.curve : curveToPlane(second.entity.curve, p2, p1),
      same ? second.point : planePointToPlane(p2, p1, second.point),
    );
  } catch (error) {
    if (error instanceof CurveEditError) {
      ctx.message(error.message, 'error');
      return;
    }
    throw error;
  }
  const bridge = result.bridge;
  ctx.doc.transact(label, () => {
    ctx.doc.updateCurves(
      new Map([
        [first.entity.id, result.first],
        [second.entity.id, same ? result.second : curveToPlane(result.second, p1, p2)],
      ]),
      label,
    );
    if (bridge) ctx.doc.addEntities([{ curve: bridge, plane: p1, layerId: first.entity.layerId }], label);
  });
}

export async function runFillet(ctx: CommandContext): Promise<void> {
  const settings: TwoCurveSettings = {
    what: 'die Verrundung',
    options: () => [{ key: 'radius', label: 'Radius', value: ctx.fmt(ctx.remember('fillet.radius', 5)) }],
    onOption: async (key) => {
      if (key !== 'radius') return;
      const v = await ctx.number({ prompt: 'Radius (0 = Ecke schließen)', default: ctx.remember('fillet.radius', 5), min: 0 });
      ctx.store('fillet.radius', v);
    },
  };
  const [first, second] = await pickTwoCurves(ctx, settings);
  const radius = ctx.remember('fillet.radius', 5);
  applyTwoCurveEdit(ctx, first, second, 'Verrunden', (c1, q1, c2, q2) => filletCurves(c1, q1, c2, q2, radius));
}

export async function runChamfer(ctx: CommandContext): Promise<void> {
  const prompts: Record<string, string> = { d1: 'Abstand auf der ersten Kurve', d2: 'Abstand auf der zweiten Kurve' };
  const settings: TwoCurveSettings = {
    what: 'die Fase',
    options: () => [
      { key: 'd1', label: 'Abstand1', value: ctx.fmt(ctx.remember('chamfer.d1', 5)) },
      { key: 'd2', label: 'Abstand2', value: ctx.fmt(ctx.remember('chamfer.d2', 5)) },
    ],
    onOption: async (key) => {
      const prompt = prompts[key];
      if (!prompt) return;
      const memory = `chamfer.${key}`;
      const v = await ctx.number({ prompt, default: ctx.remember(memory, 5), min: 0 });
      ctx.store(memory, v);
    },
  };
  const [first, second] = await pickTwoCurves(ctx, settings);
  const d1 = ctx.remember('chamfer.d1', 5);
  const d2 = ctx.remember('chamfer.d2', 5);
  applyTwoCurveEdit(ctx, first, second, 'Fasen', (c1, q1, c2, q2) => chamferLines(c1, q1, c2, q2, d1, d2));
}

const isPlainPolyline = (e: Entity): boolean => isGeometryEntity(e) && e.curve.type === 'polyline';

async function runCorners(ctx: CommandContext, chamfer: boolean): Promise<void> {
  const polylines = await ctx.getObjects('Polylinien wählen (z. B. Rechtecke)', { filter: isPlainPolyline });
  const key = chamfer ? 'chamferCorners.d' : 'filletCorners.r';
  const value = await ctx.number({
    prompt: chamfer ? 'Fasenlänge an jeder Ecke' : 'Radius an jeder Ecke',
    default: ctx.remember(key, 5),
    min: editEpsilon,
  });
  if (!(value >= editEpsilon)) {
    ctx.message('Bitte eine gültige Zahl eingeben.', 'error');
    return;
  }
  ctx.store(key, value);
  const updates = new Map<string, Curve2D>();
  for (const e of polylines) {
    if (e.curve.type !== 'polyline') continue;
    try {
      updates.set(e.id, roundPolylineCorners(e.curve, value, chamfer));
    } catch (error) {
      if (!(error instanceof CurveEditError)) throw error;
      ctx.message(error.message, 'error');
    }
  }
  ctx.doc.updateCurves(updates, chamfer ? 'Ecken fasen' : 'Ecken verrunden');
}

export const runFilletCorners = (ctx: CommandContext): Promise<void> => runCorners(ctx, false);
export const runChamferCorners = (ctx: CommandContext): Promise<void> => runCorners(ctx, true);
