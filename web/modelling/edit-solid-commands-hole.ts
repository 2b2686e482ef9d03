// Holes drilled into faces of one body: on a planar face placed by distances
// from the lower-left corner of the face's outline, on a curved face where it
// was tapped; previewed as circles just above the surface until Enter drills
// them all at once.
import { type ContourSegment, flattenArcSegment } from '../geometry/contour';
import type { Plane } from '../geometry/plane';
import { normalBasis } from '../geometry/plane';
import { xfApplyInverse } from '../geometry/transform';
import { type Vec3, vec3Add, vec3Normalize, vec3Scale } from '../geometry/vec';
import type { Body } from '../document/body';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandOption, PreviewItem } from '../commands/command-types';
import type { ShapeId } from '../kernel/protocol';
import { solidsOf } from './solid-support';
import { numberWithMemory, zeroSize } from './solid-inputs';
import { faceAxes, frameMatrix, isSolidBody, replaceBody, withFaceMarksCleared } from './edit-solid-commands-steps';

/** A point on a planar face and its unit normal out of the material. */
export interface FaceFrame {
  readonly o: Vec3;
  readonly n: Vec3;
}

/** A hole: a point on the surface and the drilling direction. */
export interface DrillHole {
  readonly p: Vec3;
  readonly dir: Vec3;
}

interface HoleSizes {
  d: number;
  depth: number;
  sink: number;
}

/** Lower-left corner of an outline in its own plane coordinates; arcs count with their flattened points. */
export function outlineCorner(segments: readonly ContourSegment[]): [number, number] {
  let x = Infinity;
  let y = Infinity;
  for (const seg of segments) {
    const points = seg.type === 'arc' ? flattenArcSegment(seg, 0.001) : [seg.a, seg.b];
    for (const p of points) {
      x = Math.min(x, p[0]);
      y = Math.min(y, p[1]);
    }
  }
  return Number.isFinite(x) ? [x, y] : [0, 0];
}

/** A circle of the hole's diameter floating just above the surface, so it is not hidden in it. */
function holePreview(hole: DrillHole, d: number): PreviewItem {
  const n = vec3Normalize(vec3Scale(hole.dir, -1));
  const { x, y } = normalBasis(n);
  const o = vec3Add(hole.p, vec3Scale(n, Math.max(0.2, 0.03 * d)));
  const plane: Plane = { kind: 'xy', offset: 0, xf: frameMatrix(o, x, y) };
  return { curve: { type: 'circle', center: [0, 0], radius: d / 2 }, plane };
}

function sizeOptions(ctx: CommandContext, s: HoleSizes): CommandOption[] {
  return [
    { key: 'd', label: 'Durchmesser', value: ctx.fmt(s.d) },
    { key: 'depth', label: 'Tiefe', value: s.depth === 0 ? 'durch' : ctx.fmt(s.depth) },
    { key: 'sink', label: 'Senkung', value: s.sink === 0 ? 'keine' : ctx.fmt(s.sink) },
  ];
}

async function askSize(ctx: CommandContext, s: HoleSizes, key: string): Promise<void> {
  if (key === 'd') s.d = await numberWithMemory(ctx, 'hole.d', 'Durchmesser', 5, { min: zeroSize });
  else if (key === 'depth') s.depth = await numberWithMemory(ctx, 'hole.depth', 'Tiefe (0 = ganz durch)', 0, { min: 0 });
  else if (key === 'sink') s.sink = await numberWithMemory(ctx, 'hole.sink', 'Durchmesser der Senkung (0 = keine)', 0, { min: 0 });
  else throw new CommandCancelled();
}

/** Where a tapped face is drilled: by distances on a planar face, else at the tapped point. */
async function placeHole(ctx: CommandContext, shape: ShapeId, face: number, point: Vec3, normal: Vec3): Promise<DrillHole> {
  const geo = solidsOf(ctx).geo;
  const frame = await geo.call<FaceFrame | null>('faceFrame', shape, face);
  if (!frame) return { p: point, dir: vec3Scale(normal, -1) };
  const axes = faceAxes(frame.n);
  const m = frameMatrix(frame.o, axes.x, axes.y);
  const [minX, minY] = outlineCorner(await geo.call<ContourSegment[]>('faceOutline', shape, face, m));
  const local = xfApplyInverse(m, point);
  const first = await ctx.number({ prompt: `Abstand vom Rand in ${axes.names[0]}`, default: Math.round(local[0] - minX) });
  const second = await ctx.number({ prompt: `Abstand vom Rand in ${axes.names[1]}`, default: Math.round(local[1] - minY) });
  const p = vec3Add(frame.o, vec3Add(vec3Scale(axes.x, first + minX), vec3Scale(axes.y, second + minY)));
  return { p, dir: vec3Scale(frame.n, -1) };
}

export function runHole(ctx: CommandContext): Promise<void> {
  return withFaceMarksCleared(ctx, async () => {
    ctx.doc.clearSelection();
    const solids = solidsOf(ctx);
    const s: HoleSizes = { d: ctx.remember('hole.d', 5), depth: ctx.remember('hole.depth', 0), sink: ctx.remember('hole.sink', 0) };
    const holes: DrillHole[] = [];
    let body: Body | null = null;
    let shape: ShapeId | null = null;
    const showHoles = () => ctx.previewItems(holes.map((h) => holePreview(h, s.d)));
    for (;;) {
      const n = holes.length;
      const only: Body | null = body;
      const r = await ctx.getFace({
        prompt: n === 0 ? 'Fläche an der Bohrstelle antippen' : `${n} Bohrung${n > 1 ? 'en' : ''} – weitere antippen oder fertig`,
        filter: (b) => isSolidBody(b) && (!only || b.id === only.id),
        allowEnter: n > 0,
        enterHint: 'Enter = bohren',
        options: sizeOptions(ctx, s),
      });
      if (r.t === 'enter' && n > 0) break;
      if (r.t === 'option') {
        await askSize(ctx, s, r.key);
        showHoles();
        continue;
      }
      if (r.t !== 'face') throw new CommandCancelled();
      body ??= r.body;
      shape ??= await solids.shape(body);
      solids.markFaces([{ bodyId: body.id, face: r.face }]);
      holes.push(await placeHole(ctx, shape, r.face, r.point, r.normal));
      solids.markFaces([]);
      showHoles();
    }
    if (!body || !shape) throw new CommandCancelled();
    ctx.previewItems([]);
    const id = await solids.geo.call<ShapeId>('drill', shape, holes, s.d, s.depth, s.sink);
    await replaceBody(ctx, body, id, holes.length > 1 ? 'Bohrungen' : 'Bohrung');
  });
}
