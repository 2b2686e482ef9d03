// Copies of a selection on a 3D grid or around a centre, all placed in one
// undo step. Copies go through `copyObjects`, so entities and bodies are
// copied alike and every copy of a group gets a group of its own.
import { affineRotation } from '../geometry/affine';
import { type Plane, xfFromPlaneAffine } from '../geometry/plane';
import { type Transform3D, xfMultiply, xfTranslation } from '../geometry/transform';
import type { Vec3 } from '../geometry/vec';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition, MixedSelection } from '../commands/command-types';
import { copyObjects } from '../drawtools/edit-commands-transforms';
import { refuse } from './solid-support';
import { commandPlane, numberWithMemory } from './solid-inputs';

/** Pieces of one array at most, the selected objects included. */
export const maxArrayPieces = 1000;

const limitText = `Höchstens ${maxArrayPieces} Stück.`;
const selectPrompt = 'Objekte zum Anordnen wählen';

/** World offsets of every grid cell but the first, x fastest, then y, then z. */
export function gridOffsets(counts: readonly [number, number, number], spacings: readonly [number, number, number]): Vec3[] {
  const [nx, ny, nz] = counts;
  const out: Vec3[] = [];
  for (let z = 0; z < nz; z++) {
    for (let y = 0; y < ny; y++) {
      for (let x = 0; x < nx; x++) {
        if (x === 0 && y === 0 && z === 0) continue;
        out.push([x * spacings[0], y * spacings[1], z * spacings[2]]);
      }
    }
  }
  return out;
}

/**
 * Angles in degrees of the copies: a full turn spreads count pieces evenly, so
 * the last copy does not land on the original; a part turn puts the last copy
 * at the total angle.
 */
export function polarAngles(count: number, total: number): number[] {
  const step = Math.abs(Math.abs(total) - 360) < 1e-9 ? total / count : total / (count - 1);
  return Array.from({ length: count - 1 }, (_, i) => step * (i + 1));
}

/** Copies of the selection under each transform in one undo step; originals and copies end up selected. */
export function placeCopies(ctx: CommandContext, selection: MixedSelection, transforms: readonly Transform3D[], label: string): void {
  const doc = ctx.doc;
  doc.transact(label, () => {
    const ids = [...selection.entities.map((e) => e.id), ...selection.bodies.map((b) => b.id)];
    for (const m of transforms) {
      copyObjects(doc, selection.entities, selection.bodies, m, label);
      for (const id of doc.selection) ids.push(id);
    }
    doc.select(ids, 'replace');
  });
  ctx.message(`${transforms.length + 1} Stück angeordnet.`);
}

const axes = ['X', 'Y', 'Z'] as const;

/** The inverse of a rigid transform: the transposed rotation and the translation taken back. */
function rigidInverse(m: Transform3D): Transform3D {
  const t = [m[3], m[7], m[11]];
  const r = (i: number, j: number) => m[j * 4 + i];
  const row = (i: number): [number, number, number, number] => [
    r(i, 0),
    r(i, 1),
    r(i, 2),
    -(r(i, 0) * t[0] + r(i, 1) * t[1] + r(i, 2) * t[2]),
  ];
  return [...row(0), ...row(1), ...row(2)] as Transform3D;
}

/**
 * A rotation about a centre in the sketch plane, in world space. The axis-plane
 * form ignores a tilted plane's placement, which would turn the copies about
 * the wrong axis; on a tilted plane it is taken into the plane's frame and back.
 */
export function planeRotation(plane: Plane, degrees: number, centre: readonly [number, number]): Transform3D {
  const inPlane = xfFromPlaneAffine({ kind: plane.kind, offset: plane.offset }, affineRotation((degrees * Math.PI) / 180, [centre[0], centre[1]]));
  return plane.xf ? xfMultiply(plane.xf, xfMultiply(inPlane, rigidInverse(plane.xf))) : inPlane;
}

export async function runArrayLinear(ctx: CommandContext): Promise<void> {
  const selection = await ctx.getSelection(selectPrompt, { bodies: true });
  const counts: [number, number, number] = [1, 1, 1];
  const spacings: [number, number, number] = [0, 0, 0];
  for (let i = 0; i < 3; i++) {
    const axis = axes[i];
    const fallback = i === 0 ? ctx.remember('array.n', 3) : 1;
    counts[i] = Math.round(await ctx.number({ prompt: `Anzahl in ${axis}`, unitless: true, min: 1, default: fallback }));
    if (counts[i] > 1) spacings[i] = await numberWithMemory(ctx, 'array.d', `Abstand in ${axis} (Mitte zu Mitte)`, 50);
  }
  ctx.store('array.n', Math.max(counts[0], 2));
  const total = counts[0] * counts[1] * counts[2];
  if (total < 2) return refuse(ctx, 'Bitte mindestens zwei Stück angeben.');
  if (total > maxArrayPieces) return refuse(ctx, limitText);
  placeCopies(ctx, selection, gridOffsets(counts, spacings).map(xfTranslation), 'Reihe / Raster');
}

export async function runArrayPolar(ctx: CommandContext): Promise<void> {
  const selection = await ctx.getSelection(selectPrompt, { bodies: true });
  const centre = await ctx.point('Mittelpunkt des Kreises');
  const count = Math.round(await numberWithMemory(ctx, 'polar.n', 'Anzahl (mit Original)', 6, { min: 2, unitless: true }));
  if (count > maxArrayPieces) return refuse(ctx, limitText);
  const angle = await numberWithMemory(ctx, 'polar.angle', 'Gesamtwinkel in Grad', 360, { unitless: true });
  if (Math.abs(angle) < 1e-6 || Math.abs(angle) > 360) return refuse(ctx, 'Der Winkel muss zwischen 0 und 360° liegen.');
  const plane = commandPlane(ctx);
  const transforms = polarAngles(count, angle).map((deg) => planeRotation(plane, deg, centre));
  placeCopies(ctx, selection, transforms, 'Kreisförmig anordnen');
}

export const arrayCommands: readonly CommandDefinition[] = [
  { id: 'arrayLinear', label: 'Reihe / Raster', aliases: ['RR', 'Array', 'Anordnung'], group: 'edit', icon: 'arrayLinear', run: runArrayLinear },
  {
    id: 'arrayPolar',
    label: 'Kreisförmig anordnen',
    short: 'Im Kreis',
    aliases: ['AK', 'ArrayPolar'],
    group: 'edit',
    icon: 'arrayPolar',
    run: runArrayPolar,
  },
];
