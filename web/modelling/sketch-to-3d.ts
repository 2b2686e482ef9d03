// The command that turns a hand-drawn sketch into 3D solids in one go: it
// recognises the parts, previews them, lets the user switch between automatic
// and flat reading and between one merged body and a group, asks the height of
// flat shapes and builds every part. A sketch on the ground seen in
// perspective is measured on the screen and built upright, facing the viewer.
import { type Plane, planeToWorld, samePlane, samePlaneCoordinates, planePointToPlane } from '../geometry/plane';
import { tessellateCurve } from '../geometry/tessellate';
import type { Vec2, Vec3 } from '../geometry/vec';
import type { ScreenProjector } from '../geometry/pick-index';
import type { Entity } from '../document/entity';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition, CommandOption, InputResult } from '../commands/command-types';
import type { ShapeId } from '../kernel/protocol';
import { refuse, solidsOf } from './solid-support';
import { zeroHeightText, zeroSize } from './solid-inputs';
import { type SketchAnalysis, type SketchMode, type SketchPart, analyseSketch, sketchSummary } from './sketch-to-3d-recognition';
import { buildPart, partBottom, partOutlines, perspectiveStrokes, uprightPlane } from './sketch-to-3d-build';
import { countText } from '../base/german-count';

export const nothingFoundText =
  'Keine Form erkannt. Tipp: Umrisse geschlossen zeichnen (Ende zurück zum Anfang) – z. B. Rechteck, Kreis, Zylinder mit Ellipse oben und zwei Seitenlinien.';

/** The points an entity contributes, in its plane's coordinates; fewer than two: none. */
export function strokePoints(e: Pick<Entity, 'curve'>): Vec2[] {
  const c = e.curve;
  const raw: Vec2[] =
    c.type === 'polyline'
      ? c.closed
        ? [...c.points, c.points[0]]
        : c.points
      : c.type === 'line'
        ? [c.a, c.b]
        : tessellateCurve(c, 0.2).pts;
  const out: Vec2[] = [];
  for (const p of raw) {
    const last = out[out.length - 1];
    if (!last || Math.hypot(p[0] - last[0], p[1] - last[1]) >= 1e-9) out.push([p[0], p[1]]);
  }
  return out.length >= 2 ? out : [];
}

/** What the views tell of the maximised or active view. */
interface ViewFrame {
  readonly project: ScreenProjector;
  readonly ortho: boolean;
}

function viewFrameOf(ctx: CommandContext): ViewFrame | null {
  const frame = ctx.engine.view.viewFrame?.() as Partial<ViewFrame> | null | undefined;
  return frame && typeof frame.project === 'function' && typeof frame.ortho === 'boolean' ? (frame as ViewFrame) : null;
}

interface Reading {
  readonly analysis: SketchAnalysis;
  readonly plane: Plane;
}

/** The strokes of the sketch and, for a perspective sketch, how it stands in the world. */
interface SketchInput {
  readonly strokes: Vec2[][];
  readonly plane: Plane;
  readonly upright: { origin: Vec3; right: Vec3; toward: Vec3 } | null;
}

function read(input: SketchInput, mode: SketchMode): Reading {
  const analysis = analyseSketch(input.strokes, mode);
  if (!input.upright) return { analysis, plane: input.plane };
  const bottom = analysis.parts.length > 0 ? Math.min(...analysis.parts.map(partBottom)) : 0;
  const { origin, right, toward } = input.upright;
  return { analysis, plane: uprightPlane([origin[0], origin[1], origin[2] - bottom], right, toward) };
}

function sketchInput(ctx: CommandContext, entities: readonly Entity[]): SketchInput {
  const plane = entities[0].plane;
  const strokes = entities
    .filter((e) => samePlane(e.plane, plane))
    .map((e) => {
      const pts = strokePoints(e);
      return samePlaneCoordinates(e.plane, plane) ? pts : pts.map((p) => planePointToPlane(e.plane, plane, p));
    })
    .filter((pts) => pts.length >= 2);
  const frame = viewFrameOf(ctx);
  if (frame && !frame.ortho && plane.kind === 'xy' && !plane.xf) {
    const seen = perspectiveStrokes(
      strokes.map((pts) => pts.map((p) => planeToWorld(plane, p))),
      frame.project,
    );
    if (seen) return { strokes: seen.strokes, plane, upright: seen };
  }
  return { strokes, plane, upright: null };
}

const withoutRemark = (label: string): string => label.replace(/\s*\([^)]*\)$/, '');

/** Builds every part; a dome that fails is tried again as a plate of its outline. */
async function buildParts(
  ctx: CommandContext,
  reading: Reading,
  height: number,
  perspective: boolean,
): Promise<{ ids: ShapeId[]; failures: number }> {
  const ids: ShapeId[] = [];
  let failures = 0;
  for (const part of reading.analysis.parts) {
    try {
      ids.push(await buildPart(ctx, reading.plane, part, height, perspective));
    } catch {
      if (part.kind !== 'dome') {
        failures++;
        continue;
      }
      const plate: SketchPart = { kind: 'extrude', label: part.label, outlines: partOutlines(part) };
      try {
        ids.push(await buildPart(ctx, reading.plane, plate, 2 * part.depth, perspective));
      } catch {
        failures++;
      }
    }
  }
  return { ids, failures };
}

export async function runSketchTo3D(ctx: CommandContext): Promise<void> {
  const entities = await ctx.getObjects('Skizze markieren (alle Striche der Form) – daraus wird ein 3D-Modell', {
    filter: (e) => e.dim === undefined,
  });
  if (entities.length === 0) throw new CommandCancelled();
  const input = sketchInput(ctx, entities);
  const perspective = input.upright !== null;
  let mode = ctx.remember<SketchMode>('quarvel.mode', 'auto');
  let merge = ctx.remember('quarvel.merge', false);
  let reading = read(input, mode);
  let height = 0;
  for (;;) {
    const { analysis, plane } = reading;
    ctx.previewItems(analysis.parts.flatMap(partOutlines).map((curve) => ({ curve, plane })));
    if (analysis.parts.length === 0) {
      ctx.previewItems([]);
      return refuse(ctx, nothingFoundText);
    }
    const options: CommandOption[] = [{ key: 'mode', label: 'Art', value: mode === 'auto' ? 'Automatisch' : 'Flach' }];
    if (analysis.parts.length > 1) options.push({ key: 'join', label: 'Teile', value: merge ? 'Verschmolzen' : 'Gruppe' });
    const summary = sketchSummary(analysis) + (analysis.unused > 0 ? ` · ${countText(analysis.unused, 'Strich', 'Striche')} übergangen` : '');
    height = ctx.remember('quarvel.height', analysis.suggestedHeight);
    const r: InputResult = analysis.needsHeight
      ? await ctx.getNumber({ prompt: `Erkannt: ${summary} – Höhe der flachen Formen`, default: height, options })
      : await ctx.getPoint({ prompt: `Erkannt: ${summary}`, allowEnter: true, enterHint: 'Enter = 3D-Modell bauen', options });
    if (r.t === 'option' && r.key === 'mode') {
      mode = mode === 'auto' ? 'flat' : 'auto';
      ctx.store('quarvel.mode', mode);
      reading = read(input, mode);
      continue;
    }
    if (r.t === 'option' && r.key === 'join') {
      merge = !merge;
      ctx.store('quarvel.merge', merge);
      continue;
    }
    if (r.t === 'number') {
      if (Math.abs(r.v) < zeroSize) {
        ctx.message(zeroHeightText, 'error');
        continue;
      }
      ctx.store('quarvel.height', r.v);
      height = r.v;
      break;
    }
    if (r.t === 'point' || r.t === 'enter') break;
    throw new CommandCancelled();
  }
  ctx.previewItems([]);
  ctx.message('Quarvel baut …');
  const { analysis } = reading;
  const built = await buildParts(ctx, reading, height, perspective);
  if (built.ids.length === 0) return refuse(ctx, 'Das 3D-Modell ließ sich nicht bauen.');
  const solids = solidsOf(ctx);
  let ids = built.ids;
  if (merge && ids.length > 1) {
    try {
      const merged = await solids.geo.call<ShapeId>('boolean', 'union', [ids[0]], ids.slice(1));
      await solids.geo.call('release', ids);
      ids = [merged];
    } catch {
      // A failed merge leaves the parts as a group.
    }
  }
  const name = analysis.parts.length === 1 ? withoutRemark(analysis.parts[0].label) : 'Quarvel-Modell';
  await solids.add(ctx, ids, { label: 'Quarvel', name, group: true });
  const summary = sketchSummary(analysis);
  if (built.failures > 0) ctx.message(`3D-Modell gebaut: ${summary} · ${built.failures} Teil(e) gingen nicht`, 'error');
  else ctx.message(`3D-Modell gebaut: ${summary}`);
}

export const sketchTo3DCommand: CommandDefinition = {
  id: 'quarvel',
  label: 'Quarvel',
  short: 'Quarvel',
  aliases: ['QRV', 'Quarvel', 'SkizzeZu3D', 'Sketch3D'],
  group: 'solid',
  icon: 'quarvel',
  run: runSketchTo3D,
};
