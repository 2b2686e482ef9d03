// Fill and outline colours of the selection: the colour picker opens on an invisible anchor with the
// current fill style, and only a final choice changes the style and paints the selected plain
// entities, each choice one undo step.
import { makeElement } from '../base/element';
import { toast } from '../base/toast';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import { applyPaint } from '../drawtools/fill-paint';
import { type FillStyle, getFillStyle, setFillStyle } from '../drawtools/fill-style';
import { isCurveClosed } from '../geometry/curve';
import { addRecentColor, getBrushState } from '../sketching/brush-state';
import { openColorPicker, type PickedColor } from '../sketching/color-picker';
import { countText } from '../base/german-count';

export type PaintTarget = 'fill' | 'stroke';

/** The colour the picker shows for an outline that has none of its own. */
export const noOutlineColor = '#202226';

/** Below this opacity an outline counts as "none". */
const noOutlineOpacity = 0.05;

/** What the picker starts with: the fill with its opacity, or the outline (opacity 0 for "none"). */
export function pickerStart(target: PaintTarget, style: FillStyle): PickedColor {
  if (target === 'fill') return { color: style.fill, opacity: style.fillOpacity };
  const own = style.stroke !== '' && style.stroke !== 'none';
  return { color: own ? style.stroke : noOutlineColor, opacity: style.stroke === 'none' ? 0 : 1 };
}

const plainTargets = (doc: DrawingDocument): Entity[] => doc.selectedEntities().filter((e) => !e.sketch && !e.dim);

/** Sets the fill style and paints the selection in one step; gives the message for the user. */
export function applyPaintChoice(doc: DrawingDocument, target: PaintTarget, picked: PickedColor): string {
  const targets = plainTargets(doc);
  if (target === 'fill') {
    setFillStyle({ fill: picked.color, fillOpacity: picked.opacity });
    const areas = targets.filter((e) => !e.hole && isCurveClosed(e.curve));
    // An explicit undefined takes an older opacity off when the new fill is opaque.
    const n = applyPaint(doc, areas, { fill: picked.color, fillOpacity: picked.opacity < 1 ? picked.opacity : undefined }, 'Füllfarbe');
    return n > 0 ? `Füllfarbe für ${countText(n, 'Objekt', 'Objekte')}` : 'Füllfarbe für neue Flächen gewählt';
  }
  const none = picked.opacity < noOutlineOpacity;
  const stroke = none ? 'none' : picked.color;
  setFillStyle({ stroke });
  const n = applyPaint(doc, targets, { stroke }, 'Konturfarbe');
  if (n > 0) return `Konturfarbe für ${countText(n, 'Objekt', 'Objekte')}${none ? ' (keine Kontur)' : ''}`;
  return none ? 'Neue Flächen ohne Kontur' : 'Konturfarbe für neue Flächen gewählt';
}

/**
 * Opens the picker for the fill or the outline at a page point. A picker reports its last colour
 * once more as final when it closes; the same choice is not applied twice.
 */
export function openPaintPicker(doc: DrawingDocument, target: PaintTarget, at: { x: number; y: number }): void {
  const anchor = makeElement('div', { class: 'paint-anchor', 'aria-hidden': 'true' });
  Object.assign(anchor.style, { position: 'fixed', left: `${at.x}px`, top: `${at.y}px`, width: '0', height: '0', pointerEvents: 'none' });
  document.body.append(anchor);
  let applied: PickedColor | null = null;
  openColorPicker(anchor, pickerStart(target, getFillStyle()), getBrushState().recent, (picked, final) => {
    if (!final) return;
    anchor.remove();
    if (applied && applied.color === picked.color && applied.opacity === picked.opacity) return;
    applied = picked;
    addRecentColor(picked.color);
    toast(applyPaintChoice(doc, target, picked));
  });
}
