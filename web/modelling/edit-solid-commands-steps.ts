// The input and output steps the solid editing commands share: choosing faces
// and edges of one body, replacing a body by its edited shape or by pieces, the
// cutting line, face frames and the curves that come back from face outlines
// and sections.
import type { Curve2D } from '../geometry/curve';
import { transformCurve } from '../geometry/curve-transform';
import { type ContourSegment, arcSegmentSweep, chainSegments } from '../geometry/contour';
import { joinCurves } from '../geometry/join';
import { normalBasis, transformPlane, xyPlane } from '../geometry/plane';
import type { Transform3D } from '../geometry/transform';
import { type Vec2, type Vec3, vec3Cross, vec3Normalize, vec3Sub, vecDist } from '../geometry/vec';
import type { Body } from '../document/body';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { ObjectSwitches } from '../commands/command-types';
import type { ShapeId } from '../kernel/protocol';
import { solidsOf } from './solid-support';
import { planeNormal, toWorld } from './solid-inputs';

export const isSolidBody = (b: Body): boolean => b.kind === 'solid';

/** Faces of one body, by face index. */
export interface FaceSelection {
  readonly body: Body;
  readonly faces: number[];
}

/** Edges of one body, by edge index. */
export interface EdgeSelection {
  readonly body: Body;
  readonly edges: number[];
}

interface PartPickTexts {
  readonly first: string;
  readonly more: (n: number) => string;
}

/**
 * Collects face or edge indices of one solid body: a pick adds an index or
 * removes it again, Enter ends once one is chosen, and an empty list frees the
 * choice of body. The chosen parts stay highlighted through `mark`.
 */
async function pickParts(
  ctx: CommandContext,
  kind: 'face' | 'edge',
  texts: PartPickTexts,
  single: boolean,
  mark: (body: Body, parts: readonly number[]) => void,
): Promise<{ body: Body; parts: number[] }> {
  ctx.doc.clearSelection();
  let body: Body | null = null;
  const parts: number[] = [];
  for (;;) {
    const only = body;
    const opts = {
      prompt: parts.length === 0 ? texts.first : texts.more(parts.length),
      filter: (b: Body) => isSolidBody(b) && (!only || b.id === only.id),
      allowEnter: parts.length > 0,
      enterHint: 'Enter = weiter',
    };
    const r = kind === 'face' ? await ctx.getFace(opts) : await ctx.getEdge(opts);
    if (r.t === 'enter' && body && parts.length > 0) return { body, parts };
    let index: number;
    if (r.t === 'face' && kind === 'face') index = r.face;
    else if (r.t === 'edge' && kind === 'edge') index = r.edge;
    else throw new CommandCancelled();
    body ??= r.body;
    const at = parts.indexOf(index);
    if (at >= 0) parts.splice(at, 1);
    else parts.push(index);
    mark(body, parts);
    if (parts.length === 0) body = null;
    else if (single) return { body, parts };
  }
}

/** Faces of one solid body; single: the first pick ends the step. */
export async function pickFaces(ctx: CommandContext, prompt: string, single: boolean): Promise<FaceSelection> {
  const solids = solidsOf(ctx);
  const { body, parts } = await pickParts(
    ctx,
    'face',
    { first: prompt, more: (n) => `Weitere Flächen (${n} gewählt)` },
    single,
    (b, faces) => solids.markFaces(faces.map((face) => ({ bodyId: b.id, face }))),
  );
  return { body, faces: parts };
}

/** Edges of one solid body, until Enter. */
export async function pickEdges(ctx: CommandContext): Promise<EdgeSelection> {
  const solids = solidsOf(ctx);
  const { body, parts } = await pickParts(
    ctx,
    'edge',
    { first: 'Kanten anklicken', more: (n) => `Weitere Kanten anklicken (${n} gewählt)` },
    false,
    (b, edges) => solids.markEdges(edges.map((edge) => ({ bodyId: b.id, edge }))),
  );
  return { body, edges: parts };
}

/** Runs the command body and clears the face highlights however it ends. */
export async function withFaceMarksCleared(ctx: CommandContext, run: () => Promise<void>): Promise<void> {
  try {
    await run();
  } finally {
    ctx.engine.solids?.markFaces([]);
  }
}

/** Runs the command body and clears the edge highlights however it ends. */
export async function withEdgeMarksCleared(ctx: CommandContext, run: () => Promise<void>): Promise<void> {
  try {
    await run();
  } finally {
    ctx.engine.solids?.markEdges([]);
  }
}

/** Solid bodies of a selection step that offers one remembered yes/no switch. */
export async function bodiesWithSwitch(
  ctx: CommandContext,
  prompt: string,
  filter: (b: Body) => boolean,
  key: string,
  label: string,
  initial: boolean,
): Promise<{ bodies: Body[]; on: boolean }> {
  let on = ctx.remember(key, initial);
  const switches: ObjectSwitches = {
    options: () => [{ key: 'keep', label, value: on ? 'Ja' : 'Nein' }],
    onOption: (option) => {
      if (option !== 'keep') return;
      on = !on;
      ctx.store(key, on);
    },
  };
  const bodies = await ctx.getBodies(prompt, { filter, switches });
  return { bodies, on };
}

/**
 * Runs kernel operations one after another and returns their results; when
 * one fails, every shape made before it is released and the failure passes on.
 */
export async function kernelSteps<T>(ctx: CommandContext, steps: readonly (() => Promise<T>)[], shapesOf: (r: T) => ShapeId[]): Promise<T[]> {
  const solids = solidsOf(ctx);
  const results: T[] = [];
  try {
    for (const step of steps) results.push(await step());
  } catch (error) {
    const made = results.flatMap(shapesOf);
    if (made.length > 0) solids.geo.call('release', made).catch(() => undefined);
    throw error;
  }
  return results;
}

/** Replaces the body by one kernel result, keeping its name and layer. */
export async function replaceBody(ctx: CommandContext, body: Body, id: ShapeId, label: string): Promise<Body[]> {
  return solidsOf(ctx).add(ctx, [id], { label, name: body.name, layerId: body.layerId, replace: [body] });
}

/**
 * Replaces every body that was cut by its pieces (named as the body) and
 * removes extraToRemove in the same step; a refusal when nothing was cut.
 */
export async function replaceWithPieces(
  ctx: CommandContext,
  bodies: readonly Body[],
  pieceLists: readonly (readonly ShapeId[])[],
  label: string,
  extraToRemove: readonly Body[] = [],
): Promise<void> {
  const replacements = bodies.map((body, i) => ({ body, ids: pieceLists[i] ?? [] })).filter((r) => r.ids.length > 0);
  if (replacements.length === 0) {
    ctx.message('Nichts zerteilt – der Schnitt geht nicht ganz durch.', 'error');
    return;
  }
  await solidsOf(ctx).addAll(ctx, replacements, label, extraToRemove);
  const total = replacements.reduce((n, r) => n + r.ids.length, 0);
  ctx.message(`${total} Teile – jedes lässt sich einzeln wählen.`);
}

/** A cutting line in world space: o its start, u its unit direction, v the sketch plane's normal, n = u × v. */
export interface CutLine {
  readonly o: Vec3;
  readonly u: Vec3;
  readonly v: Vec3;
  readonly n: Vec3;
}

export const noCutLengthText = 'Die Schnittlinie hat keine Länge.';

/** Two points of a line on the sketch plane; the cutting plane holds the line and stands on the sketch plane. */
export async function cutLine(ctx: CommandContext): Promise<CutLine> {
  const a = await ctx.point('Schnittlinie: erster Punkt');
  const b = await ctx.point('Schnittlinie: zweiter Punkt', { base: a, preview: (p) => [{ type: 'line', a, b: p }] });
  if (vecDist(a, b) < 1e-6) throw new Error(noCutLengthText);
  const o = toWorld(ctx, a);
  const u = vec3Normalize(vec3Sub(toWorld(ctx, b), o));
  const v = planeNormal(ctx);
  return { o, u, v, n: vec3Cross(u, v) };
}

/** In-plane axes of a face with the names shown when distances along them are asked. */
export interface FaceAxes {
  readonly x: Vec3;
  readonly y: Vec3;
  readonly names: readonly [string, string];
}

/** World axes for faces that face along one, else a basis completing the normal. */
export function faceAxes(normal: Vec3): FaceAxes {
  if (Math.abs(normal[0]) > 0.9999) return { x: [0, 1, 0], y: [0, 0, 1], names: ['Y', 'Z'] };
  if (Math.abs(normal[1]) > 0.9999) return { x: [1, 0, 0], y: [0, 0, 1], names: ['X', 'Z'] };
  if (Math.abs(normal[2]) > 0.9999) return { x: [1, 0, 0], y: [0, 1, 0], names: ['X', 'Y'] };
  const { x, y } = normalBasis(vec3Normalize(normal));
  return { x, y, names: ['Richtung 1', 'Richtung 2'] };
}

/** The transform whose columns are x, y and x × y, moved to o. */
export function frameMatrix(o: Vec3, x: Vec3, y: Vec3): Transform3D {
  const z = vec3Cross(x, y);
  return [x[0], y[0], z[0], o[0], x[1], y[1], z[1], o[1], x[2], y[2], z[2], o[2]];
}

function segmentCurve(seg: ContourSegment): Curve2D {
  if (seg.type === 'line') return { type: 'line', a: seg.a, b: seg.b };
  const sweep = arcSegmentSweep(seg);
  return {
    type: 'arc',
    center: seg.c,
    radius: vecDist(seg.a, seg.c),
    start: Math.atan2(seg.a[1] - seg.c[1], seg.a[0] - seg.c[0]),
    sweep: seg.cw ? -sweep : sweep,
  };
}

const sameCentre = (a: Vec2, b: Vec2): boolean => Math.abs(a[0] - b[0]) <= 1e-6 && Math.abs(a[1] - b[1]) <= 1e-6;

/** Kernel contour segments as drawing curves: a closed ring of arcs about one centre is a circle. */
export function contourCurves(segments: readonly ContourSegment[]): Curve2D[] {
  const curves: Curve2D[] = [];
  for (const path of chainSegments(segments.slice())) {
    const first = path.segs[0];
    if (path.closed && first.type === 'arc' && path.segs.every((s) => s.type === 'arc' && sameCentre(s.c, first.c))) {
      curves.push({ type: 'circle', center: first.c, radius: vecDist(first.a, first.c) });
      continue;
    }
    curves.push(...joinCurves(path.segs.map(segmentCurve)));
  }
  return curves;
}

/**
 * Adds the curves of the segments, lying in the xy plane of the frame m, as
 * entities on that plane in one step, and selects them; the number added
 * (nothing is added for none).
 */
export function addContourCurves(ctx: CommandContext, segments: readonly ContourSegment[], m: Transform3D, label: string): number {
  const mapping = transformPlane(xyPlane, m);
  const curves = contourCurves(segments);
  if (!mapping || curves.length === 0) return 0;
  const added = ctx.doc.transact(label, () => {
    const entities = ctx.doc.addEntities(
      curves.map((c) => ({ curve: transformCurve(c, mapping.m), plane: mapping.plane })),
      label,
    );
    ctx.doc.select(entities.map((e) => e.id), 'replace');
    return entities;
  });
  return added.length;
}
