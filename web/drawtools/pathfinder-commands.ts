// The five pathfinder commands: chosen filled areas of one plane combined
// into new filled polylines, holes kept as hole boundaries in a group.
import { curveToPlane } from '../geometry/curve-transform';
import { pointInPolygon } from '../geometry/polygon';
import { samePlane } from '../geometry/plane';
import type { Vec2 } from '../geometry/vec';
import type { Entity, EntityRequest, Paint } from '../document/entity';
import { newId } from '../document/ids';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import { areaRing, isFillableArea } from './fill-paint';
import { pathfinderCombine, type PathfinderArea, type PathfinderOp, pathfinderOpLabels, type PathfinderResult } from './pathfinder';

const closedPolyline = (points: Vec2[]) => ({ type: 'polyline' as const, points, closed: true });

/** A hole ring lies inside an outer ring when its first point does (the rings do not cross). */
const holeInside = (hole: readonly Vec2[], outer: Vec2[]): boolean => hole.length > 0 && pointInPolygon(hole[0], outer);

async function runPathfinder(ctx: CommandContext, op: PathfinderOp): Promise<void> {
  const label = pathfinderOpLabels[op];
  const chosen = await ctx.getObjects(
    op === 'minusFront' ? 'Flächen wählen – von der untersten wird alles darüber abgezogen' : 'Überlappende geschlossene Flächen wählen',
    { filter: isFillableArea },
  );
  const solid = chosen.filter((e) => !e.hole);
  if (solid.length < 2) {
    ctx.message('Bitte mindestens zwei geschlossene Flächen wählen.', 'error');
    return;
  }
  const plane = chosen[0].plane;
  const order = new Map(ctx.doc.state.entities.map((e, i) => [e.id, i]));
  const position = (e: Entity) => order.get(e.id) ?? -1;
  const inPlane = solid.filter((e) => samePlane(e.plane, plane)).sort((a, b) => position(a) - position(b));
  if (inPlane.length < solid.length) ctx.message('Nur Flächen in derselben Ebene werden verrechnet.', 'error');
  const rings = new Map<Entity, Vec2[]>();
  const ring = (e: Entity): Vec2[] => {
    let r = rings.get(e);
    if (!r) rings.set(e, (r = areaRing(curveToPlane(e.curve, e.plane, plane))));
    return r;
  };

  // An area's holes are the hole entities of its group that lie inside it, as
  // the scene draws them, whether they were chosen or not. An area whose hole
  // cannot go with it (not chosen: a locked or hidden layer) stays out: removing
  // the area alone would leave its hole behind over nothing.
  const chosenIds = new Set(chosen.map((e) => e.id));
  const holesByGroup = new Map<string, Entity[]>();
  for (const h of ctx.doc.state.entities) {
    if (!h.hole || h.group === undefined || !isFillableArea(h) || !samePlane(h.plane, plane)) continue;
    const list = holesByGroup.get(h.group);
    if (list) list.push(h);
    else holesByGroup.set(h.group, [h]);
  }
  const areas: Entity[] = [];
  const used: Entity[] = [];
  const inputs: PathfinderArea[] = [];
  let blocked = 0;
  for (const area of inPlane) {
    const outer = ring(area);
    const own = (area.group ? (holesByGroup.get(area.group) ?? []) : []).filter((h) => holeInside(ring(h), outer));
    if (own.some((h) => !chosenIds.has(h.id))) {
      blocked++;
      continue;
    }
    areas.push(area);
    used.push(area, ...own);
    inputs.push({ rings: [outer, ...own.map(ring)], fill: area.fill, fillOpacity: area.fillOpacity, stroke: area.stroke });
  }
  if (blocked > 0) {
    ctx.message(
      blocked === 1
        ? '1 Fläche bleibt außen vor: ihr Loch ist nicht gewählt (gesperrte oder ausgeblendete Ebene).'
        : `${blocked} Flächen bleiben außen vor: ihre Löcher sind nicht gewählt (gesperrte oder ausgeblendete Ebene).`,
      'error',
    );
  }
  if (areas.length < 2) {
    ctx.message(`${label}: weniger als zwei Flächen übrig – nichts geändert.`, 'error');
    return;
  }

  let results: PathfinderResult[];
  try {
    results = pathfinderCombine(op, inputs);
  } catch {
    ctx.message(`${label} ging nicht – die Flächen sind zu verwickelt.`, 'error');
    return;
  }
  if (results.length === 0) {
    ctx.message(`${label}: es bleibt nichts übrig.`, 'error');
    return;
  }

  const topmost = areas[areas.length - 1];
  const requests: EntityRequest[] = [];
  for (const r of results) {
    const group = r.holes.length > 0 ? newId() : undefined;
    const paint: { -readonly [K in keyof Paint]: Paint[K] } = {};
    if (r.fill) {
      paint.fill = r.fill;
      if (r.fillOpacity !== undefined) paint.fillOpacity = r.fillOpacity;
    }
    if (r.stroke) paint.stroke = r.stroke;
    requests.push({ curve: closedPolyline(r.outer), plane, layerId: topmost.layerId, group, paint });
    for (const h of r.holes) {
      requests.push({
        curve: closedPolyline(h),
        plane,
        layerId: topmost.layerId,
        group,
        paint: r.stroke ? { stroke: r.stroke, hole: true } : { hole: true },
      });
    }
  }
  ctx.doc.transact(label, () => {
    ctx.doc.removeEntities(
      used.map((e) => e.id),
      label,
    );
    const added = ctx.doc.addEntities(requests, label);
    ctx.doc.select(added.map((e) => e.id));
  });
  ctx.message(`${label}: ${results.length} ${results.length === 1 ? 'Fläche' : 'Flächen'}`);
}

const pathfinder = (op: PathfinderOp, aliases: string[], icon: string): CommandDefinition => ({
  id: `pf-${op}`,
  label: pathfinderOpLabels[op],
  aliases,
  group: 'edit',
  icon,
  run: (ctx) => runPathfinder(ctx, op),
});

export const pathfinderCommands: readonly CommandDefinition[] = [
  pathfinder('divide', ['Teilen', 'Divide', 'PFT'], 'pfDivide'),
  pathfinder('unite', ['Vereinen2D', 'Unite', 'PFV'], 'pfUnite'),
  pathfinder('minusFront', ['VorneAbziehen', 'MinusFront', 'PFA'], 'pfMinus'),
  pathfinder('intersect', ['Schnittmenge2D', 'Intersect', 'PFS'], 'pfIntersect'),
  pathfinder('exclude', ['Ausschliessen', 'Exclude', 'PFX'], 'pfExclude'),
];
