// The text commands: place a new text, edit a placed one in its current
// placement, and turn texts into plain grouped curves.
import type { Affine2D } from '../geometry/affine';
import { affineApply } from '../geometry/affine';
import type { Curve2D } from '../geometry/curve';
import { tessellateCurve } from '../geometry/tessellate';
import type { Vec2 } from '../geometry/vec';
import type { Entity, EntityText, Paint } from '../document/entity';
import { newId } from '../document/ids';
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import type { ShapeId } from '../kernel/protocol';
import type { SolidsService } from '../kernel/solids-service';
import { currentPaint } from './fill-style';
import { fontFor } from './fonts';
import type { TextOutline } from './glyph-outlines';
import { textDialog, type TextDialogOptions } from './text-dialog';
import { moveOutlines, textEntities, textMembersOf, textSourceOf } from './text-entities';
import { entityTextOf, storedTextSettings, textOutlines, type TextSettings } from './text-layout';
import { saveUserSetting } from '../base/storage-report';
import { agree, countText } from '../base/german-count';

export const noVisibleGlyphsText = 'Der Text hat keine sichtbaren Zeichen.';
const chooseTextText = 'Bitte einen Text wählen.';

export type TextDialogFn = (initial: TextSettings, options?: TextDialogOptions) => Promise<TextSettings | null>;

const ringCurve = (points: readonly Vec2[]): Curve2D => ({ type: 'polyline', points: points.slice(), closed: true });

const outlineRings = (outlines: readonly TextOutline[]): Vec2[][] => outlines.flatMap((o) => [o.outer, ...o.holes]);

/** The paint a text keeps when edited: fill, fill opacity and outline. */
function textPaintOf(e: Entity): Paint {
  const paint: { -readonly [K in keyof Paint]: Paint[K] } = {};
  if (e.fill) paint.fill = e.fill;
  if (e.fillOpacity !== undefined) paint.fillOpacity = e.fillOpacity;
  if (e.stroke) paint.stroke = e.stroke;
  return paint;
}

async function runText(ctx: CommandContext, dialog: TextDialogFn): Promise<void> {
  const settings = await dialog(storedTextSettings());
  if (!settings) return;
  saveUserSetting('textTool', { ...settings, value: '' }, 'Die Text-Einstellung');
  const { font, id } = await fontFor(settings.font);
  if (id !== settings.font) ctx.message('Schrift nicht gefunden – nehme die Standardschrift.', 'error');
  const source = entityTextOf(settings, id);
  const outlines = textOutlines(font, settings);
  if (outlines.length === 0) return ctx.message(noVisibleGlyphsText, 'error');
  const rings = outlineRings(outlines);
  const at = await ctx.point('Einfügepunkt des Texts (Grundlinie)', {
    preview: (c) => rings.map((r) => ringCurve(r.map((p): Vec2 => [p[0] + c[0], p[1] + c[1]]))),
  });
  const plane = ctx.plane;
  if (!plane) return;
  const placed = moveOutlines(outlines, (p) => [p[0] + at[0], p[1] + at[1]]);
  if (settings.output === 'surface') {
    const solids = ctx.solids as SolidsService;
    const profiles = outlineRings(placed).map((r) => ({ curve: ringCurve(r), plane }));
    const shape = await solids.geo.call<ShapeId>('planarSurface', profiles);
    await solids.add(ctx, [shape], { label: 'Text (Fläche)', name: 'Text' });
    return;
  }
  const paint = settings.output === 'fill' ? currentPaint() : {};
  const added = ctx.doc.addEntities(textEntities(placed, plane, source, paint, undefined, newId()), 'Text');
  ctx.doc.select(added.map((e) => e.id));
  const n = placed.length;
  ctx.message(`Text: ${n} ${n === 1 ? 'Fläche' : 'Flächen'}`);
}

function ringOfCurve(curve: Curve2D): Vec2[] {
  if (curve.type === 'polyline') return curve.points;
  const pts = tessellateCurve(curve).pts;
  return pts.length > 1 && pts[0][0] === pts[pts.length - 1][0] && pts[0][1] === pts[pts.length - 1][1] ? pts.slice(0, -1) : pts;
}

const lowerLeft = (pts: readonly Vec2[]): Vec2 => [Math.min(...pts.map((p) => p[0])), Math.min(...pts.map((p) => p[1]))];

/** The affine map taking p[i] to q[i] for three point pairs (null when p is degenerate). */
export function affineFromPoints(p: readonly Vec2[], q: readonly Vec2[]): Affine2D | null {
  const [a, b, c] = p;
  const ux = b[0] - a[0];
  const uy = b[1] - a[1];
  const vx = c[0] - a[0];
  const vy = c[1] - a[1];
  const det = ux * vy - uy * vx;
  if (Math.abs(det) < 1e-300) return null;
  const [qa, qb, qc] = q;
  // Solve M·(u, v) = (qb - qa, qc - qa) for the linear part.
  const sx = qb[0] - qa[0];
  const sy = qb[1] - qa[1];
  const tx = qc[0] - qa[0];
  const ty = qc[1] - qa[1];
  const m00 = (sx * vy - tx * uy) / det;
  const m01 = (tx * ux - sx * vx) / det;
  const m10 = (sy * vy - ty * uy) / det;
  const m11 = (ty * ux - sy * vx) / det;
  return [m00, m10, m01, m11, qa[0] - m00 * a[0] - m01 * a[1], qa[1] - m10 * a[0] - m11 * a[1]];
}

/** How the laid-out ring sits in the drawing now: an affine map from three well
 * spread corresponding points, else the translation of the lower-left corners. */
export function textPlacement(laidOut: readonly Vec2[], placed: readonly Vec2[]): (p: Vec2) => Vec2 {
  if (laidOut.length === placed.length && laidOut.length >= 3) {
    const p0 = laidOut[0];
    let i1 = 0;
    let far = -1;
    laidOut.forEach((p, i) => {
      const d = Math.hypot(p[0] - p0[0], p[1] - p0[1]);
      if (d > far) {
        far = d;
        i1 = i;
      }
    });
    const p1 = laidOut[i1];
    let i2 = 0;
    let area = -1;
    laidOut.forEach((p, i) => {
      const a = Math.abs((p1[0] - p0[0]) * (p[1] - p0[1]) - (p1[1] - p0[1]) * (p[0] - p0[0])) / 2;
      if (a > area) {
        area = a;
        i2 = i;
      }
    });
    if (area >= 1e-12) {
      const m = affineFromPoints([p0, p1, laidOut[i2]], [placed[0], placed[i1], placed[i2]]);
      if (m) return (p) => affineApply(m, p);
    }
  }
  const a = laidOut.length > 0 ? lowerLeft(laidOut) : [0, 0];
  const b = placed.length > 0 ? lowerLeft(placed) : [0, 0];
  return (p) => [p[0] + b[0] - a[0], p[1] + b[1] - a[1]];
}

async function runTextEdit(ctx: CommandContext, dialog: TextDialogFn): Promise<void> {
  const hasSource = (e: Entity) => textSourceOf(ctx.doc, e) !== null;
  const chosen = await ctx.getObjects('Text zum Bearbeiten wählen', { filter: hasSource });
  const sources: Entity[] = [];
  for (const e of chosen) {
    const s = textSourceOf(ctx.doc, e);
    if (s && !sources.includes(s)) sources.push(s);
  }
  let source: Entity | null = sources[0] ?? null;
  // A group holds every text of it at once: which one is meant, only a tap can tell.
  if (sources.length > 1) source = textSourceOf(ctx.doc, (await ctx.pickCurve('Welchen Text? Text antippen', hasSource)).entity);
  const old = source?.text;
  if (!source || !old) return ctx.message(chooseTextText, 'error');
  const initial: TextSettings = {
    value: old.value,
    font: old.font,
    height: old.height,
    align: old.align,
    output: source.fill ? 'fill' : 'curves',
    ...(old.spacing !== undefined ? { spacing: old.spacing } : {}),
  };
  const next = await dialog(initial, { title: 'Text bearbeiten', ok: 'Übernehmen', showOutput: false });
  if (!next) return;
  const oldFont = await fontFor(old.font);
  const oldOutlines = textOutlines(oldFont.font, old);
  const sourceRing = ringOfCurve(source.curve);
  const placement = textPlacement(oldOutlines[0]?.outer ?? [], sourceRing);
  const { font, id } = await fontFor(next.font);
  const outlines = moveOutlines(textOutlines(font, next), placement);
  if (outlines.length === 0) return ctx.message(noVisibleGlyphsText, 'error');
  // The old layout tells the text's own outlines apart only when it is the one
  // the text was made with: same font, and the first ring fits.
  const layoutFits = oldFont.id === old.font && oldOutlines[0]?.outer.length === sourceRing.length;
  const group = source.group;
  const doc = ctx.doc;
  const text: EntityText = entityTextOf(next, id);
  const src = source;
  doc.transact('Text bearbeiten', () => {
    doc.removeEntities(textMembersOf(doc, src, layoutFits ? oldOutlines : undefined).map((e) => e.id));
    const added = doc.addEntities(textEntities(outlines, src.plane, text, textPaintOf(src), src.layerId, group ?? newId()));
    doc.select(added.map((e) => e.id));
  });
}

async function runTextToCurves(ctx: CommandContext): Promise<void> {
  const hasSource = (e: Entity) => textSourceOf(ctx.doc, e) !== null;
  const chosen = await ctx.getObjects('Texte wählen, die zu Kurven werden', { filter: hasSource });
  const sources = new Map<string, Entity>();
  for (const e of chosen) {
    const s = textSourceOf(ctx.doc, e);
    if (s) sources.set(s.id, s);
  }
  if (sources.size === 0) return ctx.message(chooseTextText, 'error');
  const plain = new Map<string, Entity>();
  for (const [id, e] of sources) plain.set(id, { ...e, text: undefined });
  ctx.doc.replaceEntities(plain, 'Text in Kurven');
  const n = sources.size;
  ctx.message(`${countText(n, 'Text', 'Texte')} ${agree(n, 'ist', 'sind')} jetzt Kurven (Polylinien, gruppiert).`);
}

/** The text commands over a dialog (tests pass their own). */
export function makeTextCommands(dialog: TextDialogFn = textDialog): CommandDefinition[] {
  return [
    { id: 'text', label: 'Text', aliases: ['TX', 'Text', 'Schrift'], group: 'draw', icon: 'text', run: (ctx) => runText(ctx, dialog) },
    {
      id: 'textEdit',
      label: 'Text bearbeiten',
      short: 'Text ändern',
      aliases: ['TB', 'EditText', 'TextBearbeiten'],
      group: 'edit',
      icon: 'textEdit',
      run: (ctx) => runTextEdit(ctx, dialog),
    },
    {
      id: 'textToCurves',
      label: 'Text in Kurven',
      short: 'Text → Kurven',
      aliases: ['TK', 'TextToCurves', 'TextInKurven'],
      group: 'edit',
      icon: 'textCurves',
      run: runTextToCurves,
    },
  ];
}

export const textCommands: readonly CommandDefinition[] = makeTextCommands();
