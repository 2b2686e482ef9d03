// Primitive solids placed on the command's sketch plane: box, cylinder,
// sphere, cone, tube, torus and pyramid.
import { regularPolygon, rectangleFromCorners } from '../geometry/shapes';
import { xfIsIdentity } from '../geometry/transform';
import { vec3Add, vecDist } from '../geometry/vec';
import type { CommandContext } from '../commands/command-context';
import { askShapeCount } from '../drawtools/polygon-commands';
import { buildBodies, refuse } from './solid-support';
import {
  commandPlane,
  heightInput,
  heightPrompt,
  numberWithMemory,
  planeNormal,
  radiusPreview,
  toWorld,
  zeroHeightText,
  zeroSize,
} from './solid-inputs';

const noBaseText = 'Die Grundfläche hat keine Größe.';

export async function runBox(ctx: CommandContext): Promise<void> {
  const a = await ctx.point('Erste Ecke der Grundfläche');
  const b = await ctx.point('Gegenüberliegende Ecke', { base: a, preview: (p) => [rectangleFromCorners(a, p)] });
  if (Math.abs(b[0] - a[0]) < zeroSize || Math.abs(b[1] - a[1]) < zeroSize) return refuse(ctx, noBaseText);
  const h = await numberWithMemory(ctx, 'box.height', heightPrompt, 20);
  if (Math.abs(h) < zeroSize) return refuse(ctx, zeroHeightText);
  const plane = commandPlane(ctx);
  if (plane.xf && !xfIsIdentity(plane.xf)) {
    // The kernel's box is aligned with the world axes; on a tilted plane that would span the
    // diagonal between the two corners. The drawn rectangle raised along the plane's normal is
    // the box the user drew.
    await buildBodies(ctx, [['extrude', [{ curve: rectangleFromCorners(a, b), plane }], h, false]], 'Quader', 'Quader');
    return;
  }
  const corner2 = vec3Add(toWorld(ctx, b), planeNormal(ctx, h));
  await buildBodies(ctx, [['box', toWorld(ctx, a), corner2]], 'Quader', 'Quader');
}

export async function runCylinder(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Mittelpunkt der Grundfläche');
  const r = await numberWithMemory(ctx, 'cylinder.radius', 'Radius (oder Punkt klicken)', 10, radiusPreview(c));
  const h = await numberWithMemory(ctx, 'cylinder.height', heightPrompt, 20);
  if (Math.abs(h) < zeroSize) return refuse(ctx, zeroHeightText);
  await buildBodies(ctx, [['cylinder', toWorld(ctx, c), planeNormal(ctx, h), r]], 'Zylinder', 'Zylinder');
}

export async function runSphere(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Mittelpunkt');
  const r = await numberWithMemory(ctx, 'sphere.radius', 'Radius (oder Punkt klicken)', 10, radiusPreview(c));
  await buildBodies(ctx, [['sphere', toWorld(ctx, c), r]], 'Kugel', 'Kugel');
}

export async function runCone(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Mittelpunkt der Grundfläche');
  const r1 = await numberWithMemory(ctx, 'cone.r1', 'Radius unten', 10, radiusPreview(c));
  const r2 = await numberWithMemory(ctx, 'cone.r2', 'Radius oben (0 = Spitze)', 0, { min: 0 });
  const h = await heightInput(ctx, 'cone.height');
  await buildBodies(ctx, [['cone', toWorld(ctx, c), planeNormal(ctx, h), r1, r2]], 'Kegel', 'Kegel');
}

export async function runTube(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Mittelpunkt der Grundfläche');
  const outer = await numberWithMemory(ctx, 'tube.outer', 'Außenradius', 10, radiusPreview(c));
  const wall = await numberWithMemory(ctx, 'tube.wall', 'Wandstärke', 2, { min: zeroSize });
  if (wall >= outer) return refuse(ctx, 'Die Wand ist dicker als der Radius.');
  const h = await heightInput(ctx, 'tube.height');
  await buildBodies(ctx, [['tube', toWorld(ctx, c), planeNormal(ctx, h), outer, outer - wall]], 'Rohr', 'Rohr');
}

export async function runTorus(ctx: CommandContext): Promise<void> {
  const c = await ctx.point('Mittelpunkt');
  const ring = await numberWithMemory(ctx, 'torus.ring', 'Ringradius (bis Mitte Querschnitt)', 20, radiusPreview(c));
  const section = await numberWithMemory(ctx, 'torus.section', 'Radius des Querschnitts', 5, { min: zeroSize });
  await buildBodies(ctx, [['torus', toWorld(ctx, c), planeNormal(ctx), ring, section]], 'Torus', 'Torus');
}

export async function runPyramid(ctx: CommandContext): Promise<void> {
  const sides = await askShapeCount(ctx, 'Anzahl Seiten', ctx.remember('pyramid.sides', 4), 'Seiten');
  ctx.store('pyramid.sides', sides);
  const c = await ctx.point('Mittelpunkt der Grundfläche');
  const corner = await ctx.point('Ecke der Grundfläche', {
    base: c,
    preview: (p) => (vecDist(c, p) > zeroSize ? [regularPolygon(c, p, sides)] : undefined),
  });
  if (vecDist(c, corner) < zeroSize) return refuse(ctx, noBaseText);
  const h = await heightInput(ctx, 'pyramid.height');
  const base = regularPolygon(c, corner, sides).points.map((p) => toWorld(ctx, p));
  const apex = vec3Add(toWorld(ctx, c), planeNormal(ctx, h));
  await buildBodies(ctx, [['pyramid', base, apex]], 'Pyramide', 'Pyramide');
}
