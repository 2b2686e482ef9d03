// The offset command: parallel curves on the side the user taps (or drags
// towards), at a typed distance or at the distance the pointer shows.
import { closestPointOnCurve } from '../geometry/closest';
import type { Curve2D } from '../geometry/curve';
import { offsetCurve, offsetSide } from '../geometry/offset';
import { type Plane, planeToWorld, samePlane, worldToPlane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import { type Entity, isGeometryEntity } from '../document/entity';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import type { OffsetCorner, OffsetMode, OffsetPanel, OffsetPanelRenderer } from './offset-command-panel';
import { agree, countText } from '../base/german-count';

export { createOffsetPanel, type OffsetPanelState, type OffsetPanelRenderer } from './offset-command-panel';

export interface OffsetResult {
  readonly curve: Curve2D;
  readonly plane: Plane;
  readonly source: Entity;
}

export interface OffsetSettings {
  readonly distance: number;
  readonly corner: OffsetCorner;
  readonly both: boolean;
}

/** The side point, given in the command plane, in the coordinates of a curve's plane. */
export function pointInCurvePlane(commandPlane: Plane, curvePlane: Plane, p: Vec2): Vec2 {
  if (!commandPlane.xf && samePlane(commandPlane, curvePlane)) return p;
  return worldToPlane(curvePlane, planeToWorld(commandPlane, p));
}

/** Offsets of every curve towards the side point (and away from it with both on). */
export function offsetsToward(curves: readonly Entity[], commandPlane: Plane, side: Vec2, s: OffsetSettings): OffsetResult[] {
  if (!(s.distance > 0)) return [];
  const out: OffsetResult[] = [];
  for (const source of curves) {
    const p = pointInCurvePlane(commandPlane, source.plane, side);
    const sign = offsetSide(source.curve, p);
    const distances = s.both ? [sign * s.distance, -sign * s.distance] : [sign * s.distance];
    for (const d of distances) {
      const curve = offsetCurve(source.curve, d, s.corner);
      if (curve) out.push({ curve, plane: source.plane, source });
    }
  }
  return out;
}

/** The pointer's distance to the nearest chosen curve, rounded to 0.1 mm; 0 without curves. */
export function freeDistance(curves: readonly Entity[], commandPlane: Plane, side: Vec2): number {
  let best = Infinity;
  for (const e of curves) {
    const d = closestPointOnCurve(e.curve, pointInCurvePlane(commandPlane, e.plane, side)).dist;
    if (d < best) best = d;
  }
  return Number.isFinite(best) ? Math.round(best * 10) / 10 : 0;
}

/** The remembered distance, or the fallback when the memory holds no distance above 0. */
function rememberedDistance(ctx: CommandContext, fallback = 5): number {
  const d = ctx.remember('offset.distance', fallback);
  return typeof d === 'number' && d > 0 && Number.isFinite(d) ? d : fallback;
}

export interface OffsetCommandDeps {
  readonly offsetPanel: OffsetPanelRenderer;
}

async function runOffset(ctx: CommandContext, deps: OffsetCommandDeps): Promise<void> {
  const curves = await ctx.getObjects('Kurven für den Versatz wählen – dann ✓ bestätigen', { filter: isGeometryEntity });
  if (curves.length === 0) throw new CommandCancelled();
  ctx.doc.clearSelection();
  const plane = curves[0].plane;
  ctx.plane = plane;

  let mode = ctx.remember<OffsetMode>('offset.mode', 'value');
  let distance = rememberedDistance(ctx);
  let corner = ctx.remember<OffsetCorner>('offset.corner', 'sharp');
  let both = ctx.remember('offset.both', false);
  let side: Vec2 | null = null;
  let panel: OffsetPanel | null = null;

  const settings = (): OffsetSettings => ({ distance, corner, both });
  const showPreview = () => ctx.previewItems(side ? offsetsToward(curves, plane, side, settings()) : []);
  const buildPanel = () => {
    panel = deps.offsetPanel({
      mode,
      distance,
      corner,
      both,
      count: curves.length,
      ready: side !== null && distance > 0,
      onMode: (m) => {
        ctx.store('offset.mode', m);
        ctx.engine.selectOption('refresh');
      },
      onDistance: (mm) => {
        ctx.store('offset.distance', mm);
        ctx.engine.selectOption('refresh');
      },
      onCorner: () => ctx.engine.selectOption('corner'),
      onBoth: () => ctx.engine.selectOption('both'),
      onAccept: () => ctx.engine.submit(''),
    });
    ctx.panel(panel.el);
  };

  buildPanel();
  for (;;) {
    showPreview();
    const free = mode === 'free';
    const r = await ctx.getStroke({
      prompt: free
        ? 'Freihand: von der Kurve wegziehen – Abstand folgt dem Finger'
        : `Seite antippen – Abstand ${ctx.fmt(distance)}`,
      hint: free ? 'Ziehen = Abstand einstellen · Übernehmen = anlegen' : 'Antippen = Seite wählen · Übernehmen = anlegen',
      finger: true,
      allowEnter: true,
      enterHint: 'Enter = übernehmen',
      onPoints: (points) => {
        const last = points[points.length - 1];
        if (!last) return;
        side = [last[0], last[1]];
        if (mode === 'free') {
          distance = freeDistance(curves, plane, side);
          panel?.setDistance(distance);
        }
        showPreview();
      },
    });
    if (r.t === 'stroke') {
      const last = r.points[r.points.length - 1];
      if (last) side = [last[0], last[1]];
      if (mode === 'free' && side) {
        distance = freeDistance(curves, plane, side);
        // A tap on the curve itself gives 0, which must not become the
        // distance the next run starts with.
        if (distance > 0) ctx.store('offset.distance', distance);
      }
      buildPanel();
      continue;
    }
    if (r.t === 'option') {
      if (r.key === 'corner') {
        corner = corner === 'round' ? 'sharp' : 'round';
        ctx.store('offset.corner', corner);
      } else if (r.key === 'both') {
        both = !both;
        ctx.store('offset.both', both);
      } else if (r.key === 'refresh') {
        mode = ctx.remember<OffsetMode>('offset.mode', mode);
        distance = rememberedDistance(ctx, distance);
      }
      buildPanel();
      continue;
    }
    if (r.t !== 'enter') throw new CommandCancelled();
    if (!side) {
      ctx.message('Erst die Seite antippen (wohin versetzt wird).', 'error');
      continue;
    }
    if (!(distance > 0)) {
      ctx.message('Der Abstand muss größer als 0 sein – von der Kurve wegziehen.', 'error');
      continue;
    }
    const results = offsetsToward(curves, plane, side, settings());
    if (results.length === 0) {
      ctx.message('Versatz nicht möglich (Abstand zu groß für diese Kurve?).', 'error');
      continue;
    }
    ctx.doc.addEntities(
      results.map((o) => ({ curve: o.curve, plane: o.plane, layerId: o.source.layerId })),
      'Kurvenversatz',
    );
    const failed = curves.length * (both ? 2 : 1) - results.length;
    if (failed > 0) {
      ctx.message(`${countText(results.length, 'Kurve', 'Kurven')} versetzt, ${failed} ${agree(failed, 'ging', 'gingen')} nicht (Abstand zu groß?).`, 'error');
    } else {
      ctx.message(`${countText(results.length, 'Kurve', 'Kurven')} um ${ctx.fmt(distance)} versetzt.`);
    }
    return;
  }
}

export function createOffsetCommand(deps: OffsetCommandDeps): CommandDefinition {
  return {
    id: 'offset',
    label: 'Kurvenversatz',
    short: 'Versatz',
    aliases: ['VE', 'O', 'Offset', 'Versatz', 'Kurvenversatz'],
    group: 'edit',
    icon: 'offset',
    run: (ctx) => runOffset(ctx, deps),
  };
}
