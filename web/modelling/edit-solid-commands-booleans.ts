// Booleans of whole bodies and the edge edits: union, difference and
// intersection, fillets and chamfers on picked edges.
import type { CommandContext } from '../commands/command-context';
import type { ShapeId } from '../kernel/protocol';
import { refuse, solidsOf } from './solid-support';
import { numberWithMemory, zeroSize } from './solid-inputs';
import { bodiesWithSwitch, isSolidBody, pickEdges, replaceBody, withEdgeMarksCleared } from './edit-solid-commands-steps';

export async function runUnion(ctx: CommandContext): Promise<void> {
  const bodies = await ctx.getBodies('Körper zum Vereinigen wählen (mindestens zwei)', { filter: isSolidBody });
  if (bodies.length < 2) return refuse(ctx, 'Bitte mindestens zwei Körper wählen.');
  const solids = solidsOf(ctx);
  const id = await solids.geo.call<ShapeId>('boolean', 'union', await solids.shapes(bodies), []);
  await solids.add(ctx, [id], { label: 'Vereinigen', name: bodies[0].name, layerId: bodies[0].layerId, replace: bodies });
}

interface BooleanTexts {
  readonly label: string;
  readonly first: string;
  readonly second: string;
  readonly empty: string;
}

const booleanTexts: Readonly<Record<'difference' | 'intersection', BooleanTexts>> = {
  difference: {
    label: 'Abziehen',
    first: 'Körper wählen, von denen abgezogen wird',
    second: 'Körper wählen, die abgezogen werden',
    empty: 'Vom Körper bleibt nichts übrig.',
  },
  intersection: {
    label: 'Schnittmenge',
    first: 'Erste Körper wählen',
    second: 'Zweite Körper wählen',
    empty: 'Die Körper überschneiden sich nicht.',
  },
};

/** Difference or intersection of a first and a second set of solid bodies. */
export async function booleanCommand(ctx: CommandContext, kind: 'difference' | 'intersection'): Promise<void> {
  const texts = booleanTexts[kind];
  // A single selected body is taken as the first set; a larger selection cannot tell the sets apart.
  if (ctx.doc.selectedBodies().length > 1) ctx.doc.clearSelection();
  const first = await ctx.getBodies(texts.first, { filter: isSolidBody });
  ctx.doc.clearSelection();
  const firstIds = new Set(first.map((b) => b.id));
  const { bodies: second, on: keep } = await bodiesWithSwitch(
    ctx,
    texts.second,
    (b) => isSolidBody(b) && !firstIds.has(b.id),
    `${kind}.keep`,
    'Zweite behalten',
    false,
  );
  const solids = solidsOf(ctx);
  const id = await solids.geo.call<ShapeId>('boolean', kind, await solids.shapes(first), await solids.shapes(second));
  let faces: number;
  try {
    faces = (await solids.geo.call<{ faces: number }>('info', id)).faces;
  } catch (error) {
    solids.geo.call('release', [id]).catch(() => undefined);
    throw error;
  }
  if (faces === 0) {
    await solids.geo.call('release', [id]);
    return refuse(ctx, texts.empty);
  }
  await solids.add(ctx, [id], {
    label: texts.label,
    name: first[0].name,
    layerId: first[0].layerId,
    replace: keep ? first : [...first, ...second],
  });
}

export const runDifference = (ctx: CommandContext): Promise<void> => booleanCommand(ctx, 'difference');
export const runIntersection = (ctx: CommandContext): Promise<void> => booleanCommand(ctx, 'intersection');

/** Fillet or chamfer of picked edges of one body with one remembered size. */
export function edgeCommand(ctx: CommandContext, op: 'fillet' | 'chamfer'): Promise<void> {
  const key = op === 'fillet' ? 'filletEdge.value' : 'chamferEdge.value';
  const prompt = op === 'fillet' ? 'Radius' : 'Fasenbreite';
  const label = op === 'fillet' ? 'Kanten verrunden' : 'Kanten fasen';
  return withEdgeMarksCleared(ctx, async () => {
    const { body, edges } = await pickEdges(ctx);
    const value = await numberWithMemory(ctx, key, prompt, 2, { min: zeroSize });
    const solids = solidsOf(ctx);
    const id = await solids.geo.call<ShapeId>(op, await solids.shape(body), edges, value);
    await replaceBody(ctx, body, id, label);
  });
}

export const runFilletEdge = (ctx: CommandContext): Promise<void> => edgeCommand(ctx, 'fillet');
export const runChamferEdge = (ctx: CommandContext): Promise<void> => edgeCommand(ctx, 'chamfer');
