// Turning surfaces into solids and back: thickening, joining faces, closing
// openings, copying and exploding faces, and the border of a face as curves.
import type { ContourSegment } from '../geometry/contour';
import type { Body } from '../document/body';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { FaceFrame } from './edit-solid-commands-hole';
import type { ShapeId } from '../kernel/protocol';
import { refuse, solidsOf } from './solid-support';
import { zeroSize } from './solid-inputs';
import {
  addContourCurves,
  faceAxes,
  frameMatrix,
  isSolidBody,
  kernelSteps,
  pickFaces,
  replaceBody,
  withFaceMarksCleared,
} from './edit-solid-commands-steps';

interface SewResult {
  readonly id: ShapeId;
  readonly closed: boolean;
  readonly caps?: number;
}

export async function runThicken(ctx: CommandContext): Promise<void> {
  const bodies = await ctx.getBodies('Flächen zum Aufdicken wählen', { filter: isSolidBody });
  let both = ctx.remember('thicken.both', false);
  let t: number;
  for (;;) {
    const r = await ctx.getNumber({
      prompt: 'Dicke (negativ = andere Seite)',
      default: ctx.remember('thicken.t', 2),
      options: [{ key: 'both', label: 'Beidseitig', value: both ? 'Ja' : 'Nein' }],
    });
    if (r.t === 'number') {
      t = r.v;
      break;
    }
    if (r.t !== 'option' || r.key !== 'both') throw new CommandCancelled();
    both = !both;
    ctx.store('thicken.both', both);
  }
  if (Math.abs(t) < zeroSize) return refuse(ctx, 'Die Dicke darf nicht 0 sein.');
  ctx.store('thicken.t', t);
  const solids = solidsOf(ctx);
  const shapes = await solids.shapes(bodies);
  const ids = await kernelSteps(
    ctx,
    shapes.map((shape) => () => solids.geo.call<ShapeId>('thicken', shape, t, both)),
    (id) => [id],
  );
  await solids.addAll(
    ctx,
    bodies.map((body, i) => ({ body, ids: [ids[i]] })),
    'Fläche aufdicken',
  );
}

export async function runJoinSurfaces(ctx: CommandContext): Promise<void> {
  const bodies = await ctx.getBodies('Flächen wählen, die sich an Kanten berühren', { filter: isSolidBody });
  if (bodies.length < 2) return refuse(ctx, 'Bitte mindestens zwei Flächen wählen.');
  const solids = solidsOf(ctx);
  const sewn = await solids.geo.call<SewResult>('joinFaces', await solids.shapes(bodies));
  await solids.add(ctx, [sewn.id], {
    label: 'Flächen verbinden',
    name: sewn.closed ? 'Volumen' : bodies[0].name,
    layerId: bodies[0].layerId,
    replace: bodies,
  });
  ctx.message(sewn.closed ? 'Verbunden – die Hülle ist dicht, es ist jetzt ein Volumen.' : 'Verbunden – die Hülle ist noch offen.');
}

export async function runCapHoles(ctx: CommandContext): Promise<void> {
  const [body] = await ctx.getBodies('Offenen Körper wählen', { filter: isSolidBody, single: true });
  if (!body) throw new CommandCancelled();
  const solids = solidsOf(ctx);
  const capped = await solids.geo.call<SewResult>('cap', await solids.shape(body));
  await replaceBody(ctx, body, capped.id, 'Öffnungen schließen');
  ctx.message(capped.closed ? 'Geschlossen – es ist jetzt ein Volumen.' : 'Teilweise geschlossen – gewölbte Ränder bleiben offen.');
}

export function runExtractSurface(ctx: CommandContext): Promise<void> {
  return withFaceMarksCleared(ctx, async () => {
    const { body, faces } = await pickFaces(ctx, 'Flächen zum Kopieren antippen', false);
    const solids = solidsOf(ctx);
    const ids = await solids.geo.call<ShapeId[]>('extractFaces', await solids.shape(body), faces);
    await solids.add(ctx, ids, { label: 'Fläche kopieren', name: 'Fläche', layerId: body.layerId });
    ctx.message('Fläche kopiert – sie liegt genau auf dem Körper und ist ausgewählt.');
  });
}

export async function runExplodeSurface(ctx: CommandContext): Promise<void> {
  const bodies = await ctx.getBodies('Körper wählen', { filter: isSolidBody });
  const solids = solidsOf(ctx);
  const shapes = await solids.shapes(bodies);
  const lists = await kernelSteps(
    ctx,
    shapes.map((shape) => () => solids.geo.call<ShapeId[]>('explodeFaces', shape)),
    (ids) => ids,
  );
  const replacements: { body: Body; ids: ShapeId[]; name: string }[] = [];
  const single: ShapeId[] = [];
  lists.forEach((ids, i) => {
    if (ids.length > 1) replacements.push({ body: bodies[i], ids, name: 'Fläche' });
    else single.push(...ids);
  });
  // A body of one face would only be replaced by itself: its copy goes back to the kernel.
  if (single.length > 0) await solids.geo.call('release', single);
  if (replacements.length === 0) return refuse(ctx, 'Das ist schon eine einzelne Fläche.');
  await solids.addAll(ctx, replacements, 'In Flächen zerlegen');
  ctx.message('Zerlegt – „Flächen verbinden“ macht daraus wieder ein Volumen.');
}

export function runFaceBorder(ctx: CommandContext): Promise<void> {
  return withFaceMarksCleared(ctx, async () => {
    const { body, faces } = await pickFaces(ctx, 'Ebene Fläche antippen', true);
    const solids = solidsOf(ctx);
    const shape = await solids.shape(body);
    const frame = await solids.geo.call<FaceFrame | null>('faceFrame', shape, faces[0]);
    if (!frame) return refuse(ctx, 'Das geht nur mit ebenen Flächen.');
    const axes = faceAxes(frame.n);
    const m = frameMatrix(frame.o, axes.x, axes.y);
    const segments = await solids.geo.call<ContourSegment[]>('faceOutline', shape, faces[0], m);
    const n = addContourCurves(ctx, segments, m, 'Flächenrand als Kurve');
    ctx.message(n === 1 ? 'Eine Kurve erzeugt.' : `${n} Kurven erzeugt.`);
  });
}
