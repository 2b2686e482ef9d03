// Freeform surfaces: a flat, trimmed surface over an outline drawn in the top
// view, and the editing loop in which its control points are tapped, dragged
// up or down in the views, or given an exact height.
import { isCurveClosed } from '../geometry/curve';
import { pointsBounds, tessellateCurve } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import type { Body } from '../document/body';
import { type Entity, isGeometryEntity } from '../document/entity';
import { CommandCancelled } from '../commands/command-cancelled';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import { createFlatSurface } from '../kernel/freeform-surface';
import { FreeformOverlay, freeformMesh, softnessLabels } from './freeform-overlay';
import { refuse } from './solid-support';

/** A closed construction curve on the untilted top-view plane. */
export const isTopViewOutline = (e: Entity): boolean =>
  isGeometryEntity(e) && isCurveClosed(e.curve) && e.plane.kind === 'xy' && !e.plane.xf;

/** The outline as trim points: tessellated at 0.05 mm, without a repeated closing point. */
export function outlinePoints(e: Pick<Entity, 'curve'>): Vec2[] {
  const pts = tessellateCurve(e.curve, 0.05).pts;
  const first = pts[0];
  const last = pts[pts.length - 1];
  return pts.length > 2 && first[0] === last[0] && first[1] === last[1] ? pts.slice(0, -1) : pts;
}

function pointsPrompt(n: number): string {
  return n > 0
    ? `${n} Punkt${n === 1 ? '' : 'e'} gewählt – Punkt greifen und nach oben/unten ziehen`
    : 'Punkt antippen (mehrere möglich) oder direkt greifen und nach oben/unten ziehen';
}

/** Taps, drags and typed heights on the body's control points until Enter. */
export async function editFreeformPoints(ctx: CommandContext, body: Body): Promise<void> {
  const overlay = ctx.engine.view.freeform;
  if (!(overlay instanceof FreeformOverlay)) return refuse(ctx, 'Punkte bearbeiten geht nur in der Zeichenfläche.');
  ctx.doc.clearSelection();
  overlay.start(body.id);
  // A tap in the views changes the selection while the request waits: ask again, so that the
  // prompt shows the new number of points.
  let reask = false;
  const previous = overlay.onSelection;
  overlay.onSelection = (count) => {
    previous?.(count);
    if (ctx.engine.pending?.type !== 'stroke') return;
    reask = true;
    ctx.engine.cancel();
  };
  const ask = async () => {
    try {
      return await ctx.getStroke({
        prompt: pointsPrompt(overlay.selected().length),
        options: [
          { key: 'soft', label: 'Weich', value: softnessLabels[overlay.soft] },
          { key: 'height', label: 'Höhe' },
          { key: 'all', label: 'Alle' },
          { key: 'none', label: 'Keine' },
        ],
        allowEnter: true,
        enterHint: 'Enter = fertig',
        hint: 'Ansicht drehen: neben die Punkte wischen',
      });
    } catch (error) {
      if (reask && error instanceof CommandCancelled) return null;
      throw error;
    } finally {
      reask = false;
    }
  };
  try {
    for (;;) {
      const r = await ask();
      if (!r) continue;
      if (r.t === 'enter') return;
      if (r.t !== 'option') continue;
      if (r.key === 'soft') {
        overlay.soft = (overlay.soft + 1) % softnessLabels.length;
        ctx.message(`Weich: ${softnessLabels[overlay.soft]} – Nachbarpunkte gehen mit`);
      } else if (r.key === 'all') {
        overlay.selectAll();
      } else if (r.key === 'none') {
        overlay.clearSelection();
      } else if (r.key === 'height') {
        if (overlay.selected().length === 0) {
          ctx.message('Erst Punkte antippen.', 'error');
          continue;
        }
        const z = await ctx.number({ prompt: 'Höhe (Z) der gewählten Punkte', default: overlay.firstHeight() ?? 0 });
        overlay.setHeight(z);
      }
    }
  } finally {
    overlay.onSelection = previous;
    overlay.stop();
  }
}

export async function runFreeformSurface(ctx: CommandContext): Promise<void> {
  const [outline] = await ctx.getObjects('Geschlossene Kontur in der Draufsicht wählen (z. B. Kreis)', {
    filter: isTopViewOutline,
    single: true,
  });
  if (!outline) throw new CommandCancelled();
  const typed = await ctx.number({
    prompt: 'Punkte je Richtung (5–15, ungerade = ein Punkt genau in der Mitte)',
    unitless: true,
    min: 4,
    default: ctx.remember('freeform.n', 9),
  });
  const n = Math.min(15, Math.max(4, Math.round(typed)));
  ctx.store('freeform.n', n);
  const pts = outlinePoints(outline);
  const {
    min: [x0, y0],
    max: [x1, y1],
  } = pointsBounds(pts);
  const grow = 0.04 * Math.max(x1 - x0, y1 - y0);
  const surface = createFlatSurface({ x0: x0 - grow, y0: y0 - grow, x1: x1 + grow, y1: y1 + grow }, outline.plane.offset, n, n, pts);
  const [body] = ctx.doc.addBodies(
    [{ kind: 'mesh', mesh: freeformMesh(surface), srf: surface, name: 'Formbare Fläche', layerId: outline.layerId }],
    'Formbare Fläche',
  );
  await editFreeformPoints(ctx, body);
}

export async function runFreeformEdit(ctx: CommandContext): Promise<void> {
  const [body] = await ctx.getBodies('Formbare Fläche wählen', { filter: (b) => b.srf !== undefined, single: true });
  if (!body) throw new CommandCancelled();
  await editFreeformPoints(ctx, body);
}

export const freeformCommands: readonly CommandDefinition[] = [
  {
    id: 'freeformSrf',
    label: 'Formbare Fläche',
    short: 'Formbar',
    aliases: ['FF', 'Freeform', 'FormFläche'],
    group: 'solid',
    icon: 'freeformSrf',
    run: runFreeformSurface,
  },
  {
    id: 'freeformEdit',
    label: 'Flächenpunkte',
    short: 'Fl.-Punkte',
    aliases: ['FPU', 'SrfPoints'],
    group: 'solid',
    icon: 'freeformEdit',
    run: runFreeformEdit,
  },
];
