// Join, explode and delete.
import { joinCurves, explodeCurve } from '../geometry/join';
import type { Plane } from '../geometry/plane';
import { type Entity, isGeometryEntity } from '../document/entity';
import type { CommandContext } from '../commands/command-context';

const sixDecimals = (x: number): string => {
  const r = Math.round(x * 1e6) / 1e6;
  return (r === 0 ? 0 : r).toFixed(6);
};

/** Planes that coincide in kind, offset and tilt to 6 decimals share a key. */
export function planeKey(plane: Plane): string {
  const tilt = plane.xf ? plane.xf.map(sixDecimals).join(',') : '';
  return `${plane.kind}|${sixDecimals(plane.offset)}|${tilt}`;
}

export async function runJoin(ctx: CommandContext): Promise<void> {
  const chosen = await ctx.getObjects('Zu verbindende Kurven wählen (Enter = fertig)', { filter: isGeometryEntity });
  const groups = new Map<string, Entity[]>();
  for (const e of chosen) {
    const key = planeKey(e.plane);
    const list = groups.get(key);
    if (list) list.push(e);
    else groups.set(key, [e]);
  }
  let results = 0;
  let changed = 0;
  const doc = ctx.doc;
  doc.transact('Verbinden', () => {
    for (const members of groups.values()) {
      const joined = joinCurves(members.map((e) => e.curve));
      results += joined.length;
      if (joined.length === members.length) continue;
      changed++;
      const { plane, layerId } = members[0];
      doc.removeEntities(
        members.map((e) => e.id),
        'Verbinden',
      );
      const added = doc.addEntities(
        joined.map((curve) => ({ curve, plane, layerId })),
        'Verbinden',
      );
      doc.select(
        added.map((e) => e.id),
        'add',
      );
    }
  });
  if (changed === 0) ctx.message('Nichts zu verbinden – die Enden berühren sich nicht.', 'error');
  else ctx.message(`${chosen.length} Kurven zu ${results} verbunden.`);
}

export async function runExplode(ctx: CommandContext): Promise<void> {
  const chosen = await ctx.getObjects('Aufzulösende Kurven wählen', { filter: isGeometryEntity });
  let split = 0;
  const doc = ctx.doc;
  doc.transact('Auflösen', () => {
    for (const e of chosen) {
      const pieces = explodeCurve(e.curve);
      if (pieces.length <= 1) continue;
      split++;
      doc.removeEntities([e.id], 'Auflösen');
      doc.addEntities(
        pieces.map((curve) => ({ curve, plane: e.plane, layerId: e.layerId })),
        'Auflösen',
      );
    }
  });
  if (split === 0) ctx.message('Nichts aufzulösen (nur Polylinien und Polykurven).', 'error');
}

export async function runDelete(ctx: CommandContext): Promise<void> {
  const { entities, bodies } = await ctx.getSelection('Zu löschende Objekte wählen', { bodies: true });
  ctx.doc.removeEntities([...entities.map((e) => e.id), ...bodies.map((b) => b.id)], 'Löschen');
}
