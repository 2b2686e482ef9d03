// Solids and surfaces from drawn curves: extrude, tapered extrude, revolve,
// loft, sweep, pipe, planar, edge and network surfaces.
import { isCurveClosed } from '../geometry/curve';
import { vecDist } from '../geometry/vec';
import type { Entity } from '../document/entity';
import type { CommandContext } from '../commands/command-context';
import { buildBodies, isClosedCurve, isCurve, profileOf, profilesOf, refuse } from './solid-support';
import {
  heightInput,
  heightPrompt,
  numberWithMemory,
  numberWithToggles,
  pointWithToggles,
  toWorld,
  zeroHeightText,
  zeroSize,
} from './solid-inputs';

export async function runExtrude(ctx: CommandContext): Promise<void> {
  const curves = await ctx.getObjects('Kurven zum Extrudieren wählen', { filter: isCurve });
  const { value: h, toggles } = await numberWithToggles(ctx, heightPrompt, 'extrude.height', 20, [
    { key: 'both', label: 'Beidseitig', initial: false },
  ]);
  if (Math.abs(h) < zeroSize) return refuse(ctx, zeroHeightText);
  await buildBodies(ctx, [['extrude', profilesOf(curves), h, toggles.both]], 'Extrudieren', 'Extrusion');
  const allClosed = curves.every((e) => isCurveClosed(e.curve));
  ctx.message(allClosed ? 'Volumenkörper erstellt.' : 'Erstellt (offene Kurven ergeben Flächen).');
}

export async function runRevolve(ctx: CommandContext): Promise<void> {
  const curves = await ctx.getObjects('Profilkurven wählen', { filter: isCurve });
  const a = await ctx.point('Anfang der Drehachse');
  const b = await ctx.point('Ende der Drehachse', { base: a });
  if (vecDist(a, b) < zeroSize) return refuse(ctx, 'Die Drehachse hat keine Länge.');
  const angle = await numberWithMemory(ctx, 'revolve.angle', 'Drehwinkel in Grad', 360, { unitless: true });
  if (Math.abs(angle) < zeroSize || Math.abs(angle) > 360) return refuse(ctx, 'Der Winkel muss zwischen 0 und 360° liegen.');
  await buildBodies(ctx, [['revolve', profilesOf(curves), toWorld(ctx, a), toWorld(ctx, b), angle]], 'Rotieren', 'Rotationskörper');
}

/**
 * Cross-sections on parallel planes of one kind are lofted from the lowest
 * offset up, whatever order they were picked in; any other set keeps the
 * order of the selection.
 */
export function loftOrder(curves: readonly Entity[]): Entity[] {
  const kind = curves[0]?.plane.kind;
  const parallel = curves.every((e) => e.plane.kind === kind && !e.plane.xf);
  if (!parallel) return curves.slice();
  return curves
    .map((e, i) => ({ e, i }))
    .sort((x, y) => x.e.plane.offset - y.e.plane.offset || x.i - y.i)
    .map((x) => x.e);
}

export async function runLoft(ctx: CommandContext): Promise<void> {
  const curves = await ctx.getObjects('Querschnitte wählen (mindestens zwei)', { filter: isCurve });
  if (curves.length < 2) return refuse(ctx, 'Bitte mindestens zwei Kurven wählen.');
  const { toggles } = await pointWithToggles(ctx, 'Einstellungen prüfen', 'loft', [
    { key: 'solid', label: 'Volumen', initial: true },
    { key: 'ruled', label: 'Gerade', initial: false },
  ]);
  await buildBodies(ctx, [['loft', profilesOf(loftOrder(curves)), toggles.solid, toggles.ruled]], 'Loft', 'Loft');
}

export async function runSweep(ctx: CommandContext): Promise<void> {
  const path = (await ctx.pickCurve('Leitkurve anklicken', isCurve)).entity;
  ctx.doc.clearSelection();
  const profiles = await ctx.getObjects('Profilkurve(n) wählen', { filter: (e) => isCurve(e) && e.id !== path.id });
  const { toggles } = await pointWithToggles(ctx, 'Einstellungen prüfen', 'sweep', [
    { key: 'solid', label: 'Volumen', initial: true },
  ]);
  await buildBodies(ctx, [['sweep', profilesOf(profiles), profileOf(path), toggles.solid]], 'Sweep', 'Sweep');
}

export async function runPlanarSurface(ctx: CommandContext): Promise<void> {
  const curves = await ctx.getObjects('Geschlossene ebene Kurven wählen', { filter: isClosedCurve });
  await buildBodies(ctx, [['planarSurface', profilesOf(curves)]], 'Ebene Fläche', 'Fläche');
}

export async function runEdgeSurface(ctx: CommandContext): Promise<void> {
  const curves = await ctx.getObjects('Randkurven wählen (müssen einen Ring bilden)', { filter: isCurve });
  await buildBodies(ctx, [['filling', profilesOf(curves), []]], 'Fläche aus Randkurven', 'Freiformfläche');
}

export async function runNetworkSurface(ctx: CommandContext): Promise<void> {
  const boundary = await ctx.getObjects('Randkurven wählen (Ring)', { filter: isCurve });
  ctx.doc.clearSelection();
  const ids = new Set(boundary.map((e) => e.id));
  const inner = await ctx.getObjects('Innere Führungskurven wählen (Enter = keine)', {
    filter: (e) => isCurve(e) && !ids.has(e.id),
    allowEmpty: true,
  });
  await buildBodies(ctx, [['filling', profilesOf(boundary), profilesOf(inner)]], 'Netzfläche', 'Netzfläche');
}

export async function runPipe(ctx: CommandContext): Promise<void> {
  const paths = await ctx.getObjects('Leitkurve(n) wählen', { filter: isCurve });
  const radius = await numberWithMemory(ctx, 'pipe.radius', 'Radius', 5, { min: zeroSize });
  const wall = await numberWithMemory(ctx, 'pipe.wall', 'Wandstärke (0 = voll)', 0, { min: 0 });
  if (wall > 0 && wall >= radius) return refuse(ctx, 'Die Wand ist dicker als der Radius – 0 eingeben für voll.');
  const inner = wall > 0 ? radius - wall : 0;
  await buildBodies(
    ctx,
    paths.map((e) => ['pipe', profileOf(e), radius, inner] as const),
    'Rohr',
    'Rohr',
  );
}

export async function runExtrudeTaper(ctx: CommandContext): Promise<void> {
  const curves = await ctx.getObjects('Geschlossene Kurven wählen', { filter: isClosedCurve });
  const h = await heightInput(ctx, 'taper.height');
  const angle = await numberWithMemory(ctx, 'taper.angle', 'Schräge in Grad (+ = wird schmaler)', 5, { unitless: true });
  if (Math.abs(angle) >= 85) return refuse(ctx, 'Die Schräge muss unter 85° liegen.');
  const profiles = profilesOf(curves);
  const operation = Math.abs(angle) < zeroSize ? (['extrude', profiles, h, false] as const) : (['extrudeTaper', profiles, h, angle] as const);
  await buildBodies(ctx, [operation], 'Extrudieren mit Schräge', 'Extrusion');
}
