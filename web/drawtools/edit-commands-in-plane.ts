// Rotate, mirror and scale: a 2D map in the command's plane, applied to the
// entities of that plane and, as a 3D transform, to the chosen bodies.
import { type Affine2D, affineMirror, affineRotation, affineScaling, affineUniformScale } from '../geometry/affine';
import { transformCurve } from '../geometry/curve-transform';
import { type Plane, xfFromPlaneAffine } from '../geometry/plane';
import { type Vec2, vecAngle, vecDist, vecSub } from '../geometry/vec';
import type { Body } from '../document/body';
import type { Entity, EntityRequest, SketchStroke } from '../document/entity';
import type { GeometryUpdate } from '../document/drawing-document';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { MixedSelection, PreviewItem } from '../commands/command-types';
import { addToSelection, copyOption, transformBodiesStep } from './edit-commands-support';
import { copyRequest, editEpsilon } from './edit-commands-transforms';
import { agree, countText } from '../base/german-count';

interface InPlaneEntity {
  readonly source: Entity;
  readonly update: GeometryUpdate;
}

/** The entities of the context plane's kind without tilt, mapped by m with
 * their plane offsets scaled by s about the context plane; the rest skipped. */
export function mapInPlane(
  entities: readonly Entity[],
  plane: Plane,
  m: Affine2D,
  s: number,
): { mapped: InPlaneEntity[]; skipped: number } {
  const width = affineUniformScale(m) ?? 1;
  const mapped: InPlaneEntity[] = [];
  let skipped = 0;
  for (const e of entities) {
    if (e.plane.kind !== plane.kind || e.plane.xf) {
      skipped++;
      continue;
    }
    const sketch: SketchStroke | undefined = e.sketch && width !== 1 ? { ...e.sketch, width: e.sketch.width * width } : e.sketch;
    mapped.push({
      source: e,
      update: {
        curve: transformCurve(e.curve, m),
        plane: { kind: e.plane.kind, offset: plane.offset + (e.plane.offset - plane.offset) * s },
        sketch,
      },
    });
  }
  return { mapped, skipped };
}

function previewInPlane(entities: readonly Entity[], plane: Plane, m: Affine2D, s: number): PreviewItem[] {
  return mapInPlane(entities, plane, m, s).mapped.map(({ update }) => ({ curve: update.curve, plane: update.plane }));
}

/** Applies the map to the selection: entities in one step, bodies in a
 * second one; reports the entities of other planes that were left alone. */
export function transformInPlane(
  ctx: CommandContext,
  selection: MixedSelection,
  m: Affine2D,
  s: number,
  copy: boolean,
  label: string,
): void {
  const plane = ctx.plane;
  if (!plane) return;
  const { mapped, skipped } = mapInPlane(selection.entities, plane, m, s);
  const doc = ctx.doc;
  if (mapped.length > 0) {
    if (copy) {
      const groupMap = new Map<string, string>();
      doc.transact(label, () => {
        const requests: EntityRequest[] = mapped.map(({ source, update }) => copyRequest(source, update, groupMap, update.sketch));
        const added = doc.addEntities(requests, label);
        doc.select(added.map((e) => e.id));
      });
    } else {
      doc.transact(label, () => {
        doc.updateGeometry(new Map(mapped.map(({ source, update }) => [source.id, update])), label);
        doc.select(mapped.map(({ source }) => source.id));
      });
    }
  } else if (selection.bodies.length > 0) {
    doc.clearSelection();
  }
  const bodies = transformBodiesStep(ctx, selection.bodies, xfFromPlaneAffine(plane, m, s), copy, label);
  addToSelection(
    ctx,
    bodies.map((b: Body) => b.id),
  );
  if (skipped > 0) {
    ctx.message(
      `${countText(skipped, 'Objekt liegt', 'Objekte liegen')} in einer anderen Ebene und ${agree(skipped, 'wurde', 'wurden')} nicht verändert. Befehl in der passenden Ansicht ausführen.`,
      'error',
    );
  }
}

const objectsQuery = { bodies: true } as const;

export async function runRotate(ctx: CommandContext): Promise<void> {
  const selection = await ctx.getSelection('Zu drehende Objekte wählen', objectsQuery);
  const centre = await ctx.point('Drehpunkt');
  let copy = ctx.remember('rotate.copy', false);
  let angle: number | null = null;
  while (angle === null) {
    const r = await ctx.getPoint({
      prompt: 'Winkel in Grad eintippen oder ersten Referenzpunkt klicken',
      base: centre,
      acceptNumber: true,
      numberUnitless: true,
      options: [copyOption(copy)],
    });
    if (r.t === 'option' && r.key === 'copy') {
      copy = !copy;
      ctx.store('rotate.copy', copy);
    } else if (r.t === 'number') {
      angle = (r.v * Math.PI) / 180;
    } else if (r.t === 'point') {
      if (vecDist(r.p, centre) <= editEpsilon) continue;
      const from = vecAngle(vecSub(r.p, centre));
      const plane = ctx.plane;
      const second = await ctx.getPoint({
        prompt: 'Zweiter Referenzpunkt (oder Winkel eintippen)',
        base: centre,
        acceptNumber: true,
        numberUnitless: true,
        preview: (p) => {
          if (plane && vecDist(p, centre) > editEpsilon) {
            ctx.previewItems(previewInPlane(selection.entities, plane, affineRotation(vecAngle(vecSub(p, centre)) - from, centre), 1));
          }
          return undefined;
        },
      });
      if (second.t === 'number') angle = (second.v * Math.PI) / 180;
      else if (second.t === 'point') angle = vecAngle(vecSub(second.p, centre)) - from;
      else throw new CommandCancelled();
    } else {
      throw new CommandCancelled();
    }
  }
  transformInPlane(ctx, selection, affineRotation(angle, centre), 1, copy, 'Drehen');
}

export async function runMirror(ctx: CommandContext): Promise<void> {
  const selection = await ctx.getSelection('Zu spiegelnde Objekte wählen', objectsQuery);
  const start = await ctx.point('Anfang der Spiegelachse');
  let copy = ctx.remember('mirror.copy', true);
  for (;;) {
    const plane = ctx.plane;
    const r = await ctx.getPoint({
      prompt: 'Ende der Spiegelachse',
      base: start,
      options: [copyOption(copy)],
      preview: (p) => {
        if (!plane || vecDist(p, start) < editEpsilon) return undefined;
        ctx.previewItems([
          ...previewInPlane(selection.entities, plane, affineMirror(start, vecSub(p, start)), 1),
          { curve: { type: 'line', a: start, b: p }, plane },
        ]);
        return undefined;
      },
    });
    if (r.t === 'option' && r.key === 'copy') {
      copy = !copy;
      ctx.store('mirror.copy', copy);
      continue;
    }
    if (r.t !== 'point') throw new CommandCancelled();
    if (vecDist(r.p, start) < editEpsilon) {
      ctx.message('Spiegelachse hat keine Länge.', 'error');
      return;
    }
    transformInPlane(ctx, selection, affineMirror(start, vecSub(r.p, start)), 1, copy, 'Spiegeln');
    return;
  }
}

export async function runScale(ctx: CommandContext): Promise<void> {
  const selection = await ctx.getSelection('Zu skalierende Objekte wählen', objectsQuery);
  const base = await ctx.point('Basispunkt');
  let copy = ctx.remember('scale.copy', false);
  let factor: number | null = null;
  while (factor === null) {
    const r = await ctx.getPoint({
      prompt: 'Faktor eintippen (z. B. 2 oder 0,5) oder ersten Referenzpunkt klicken',
      base,
      acceptNumber: true,
      numberUnitless: true,
      options: [copyOption(copy)],
    });
    if (r.t === 'option' && r.key === 'copy') {
      copy = !copy;
      ctx.store('scale.copy', copy);
    } else if (r.t === 'number') {
      factor = r.v;
    } else if (r.t === 'point') {
      const d = vecDist(r.p, base);
      if (d <= editEpsilon) continue;
      const plane = ctx.plane;
      const second = await ctx.getPoint({
        prompt: 'Zweiter Referenzpunkt (neue Größe) oder Faktor eintippen',
        base,
        acceptNumber: true,
        numberUnitless: true,
        preview: (p: Vec2) => {
          const f = vecDist(p, base) / d;
          if (plane && vecDist(p, base) > editEpsilon) ctx.previewItems(previewInPlane(selection.entities, plane, affineScaling(f, base), f));
          return undefined;
        },
      });
      if (second.t === 'number') factor = second.v;
      else if (second.t === 'point') factor = vecDist(second.p, base) / d;
      else throw new CommandCancelled();
    } else {
      throw new CommandCancelled();
    }
  }
  if (!(factor > editEpsilon)) {
    ctx.message('Der Faktor muss größer als 0 sein.', 'error');
    return;
  }
  transformInPlane(ctx, selection, affineScaling(factor, base), factor, copy, 'Skalieren');
}
