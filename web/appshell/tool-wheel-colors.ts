// Colour mode of the tool wheel: the palette fan around the hub, picks that make a colour the pen
// colour, the own-colour cells ("Meine Farben") with their menus and add buttons, the palette choice
// and import, and five chips (palette, close, favourite, mix, put) facing the screen centre.
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { saveSetting } from '../base/page-storage';
import { popupMenu, type MenuItem } from '../base/popup-menu';
import { toast } from '../base/toast';
import { addRecentColor, getBrushState, updateBrushState } from '../sketching/brush-state';
import { loadColorFavorites, toggleColorFavorite } from '../sketching/color-favorites';
import { sameColor } from '../sketching/color-math';
import { openColorPicker } from '../sketching/color-picker';
import { importPaletteFile } from '../sketching/palette-import-flow';
import { deleteImportedPalette, listPalettes, type Palette, type PaletteColor } from '../sketching/palettes';
import { addCustomCell, addCustomColumn, parseCellRef, putCustomColor, removeCustomCell, setCustomCell } from '../sketching/palettes-custom-grid';
import { paletteFan, type FanPoint } from '../sketching/palettes-fan';
import { brushDefs } from '../strokes/brushes';
import { setColorModeRenderer, type ToolWheel } from './tool-wheel';
import { currentScreen, placeSlot, polar } from './wheel-dom';
import { insideBy, labelPushOut, wheelGeometry, type WheelPoint } from './wheel-layout';

const chipOffsets = [0, -36, 36, -72, 72, -108, 108, -144, 144, 180];
const chipMarginPx = 22;
/** The round chips' size (the stylesheet's .wheel-chip). */
const chipSizePx = 34;

/** The directions (screen angles) of `count` chips: each the first offset from `towards` not taken
 * yet whose point lies more than 22 px inside the screen; 0° offset when none is. */
export function chipDirections(count: number, towards: number, inside: (angle: number) => boolean): number[] {
  const used = new Set<number>();
  const out: number[] = [];
  for (let i = 0; i < count; i++) {
    const off = chipOffsets.find((o) => !used.has(o) && inside(towards + o)) ?? chipOffsets.find((o) => !used.has(o)) ?? 0;
    used.add(off);
    out.push(towards + off);
  }
  return out;
}

/** The shown palette: the one with the stored id, else the first. */
export function shownPalette(paletteId: string): Palette {
  const all = listPalettes(loadColorFavorites());
  return all.find((p) => p.id === paletteId) ?? all[0];
}

/** Makes the colour the pen colour and records it as recent colour. */
export function pickPenColor(hex: string): void {
  updateBrushState({ color: hex });
  addRecentColor(hex);
}

function penOpacity(): number {
  const s = getBrushState();
  return s.opacity[s.brush] ?? brushDefs[s.brush]?.opacity ?? 1;
}

/** A transient anchor at a screen point for menus and the picker. */
function anchorAt(p: FanPoint): HTMLElement {
  const a = makeElement('div', { class: 'wheel-anchor' });
  a.style.position = 'fixed';
  a.style.left = `${p.x}px`;
  a.style.top = `${p.y}px`;
  a.style.width = a.style.height = '1px';
  document.body.appendChild(a);
  setTimeout(() => a.remove(), 0);
  return a;
}

/** Opens the colour picker for the pen colour, or for a custom cell; edits are live, the final choice is recorded. */
export function mixColor(wheel: ToolWheel, anchor: HTMLElement, cellRef?: string, start?: string): void {
  const s = getBrushState();
  openColorPicker(anchor, { color: start || s.color, opacity: penOpacity() }, s.recent, (value, final) => {
    const now = getBrushState();
    updateBrushState({ color: value.color, opacity: { ...now.opacity, [now.brush]: Math.max(0.05, value.opacity) } });
    if (!final) return;
    addRecentColor(value.color);
    const ref = cellRef ? parseCellRef(cellRef) : undefined;
    if (ref) setCustomCell(ref.pos, ref.i, value.color);
    wheel.render(false);
  });
}

function cellMenu(wheel: ToolWheel, palette: Palette, color: PaletteColor, anchor: HTMLElement): void {
  const redraw = () => wheel.render(false);
  if (palette.kind === 'custom') {
    const ref = color.ref ? parseCellRef(color.ref) : undefined;
    if (!ref) return;
    const filled = color.hex !== '';
    const items: MenuItem[] = [
      { label: filled ? 'Farbe ändern …' : 'Farbe festlegen …', onSelect: () => mixColor(wheel, anchor, color.ref, color.hex) },
      {
        label: 'Aktuelle Pinselfarbe hier ablegen',
        onSelect: () => {
          setCustomCell(ref.pos, ref.i, getBrushState().color);
          redraw();
        },
      },
    ];
    if (filled)
      items.push({
        label: 'Feld leeren',
        onSelect: () => {
          setCustomCell(ref.pos, ref.i, '');
          redraw();
        },
      });
    items.push({
      label: 'Feld entfernen',
      onSelect: () => {
        removeCustomCell(ref.pos, ref.i);
        redraw();
      },
    });
    popupMenu(anchor, [{ title: filled ? `Meine Farbe ${color.code} · ${color.hex}` : 'Freies Feld', items }]);
    return;
  }
  const favourite = loadColorFavorites().some((c) => sameColor(c, color.hex));
  popupMenu(anchor, [
    {
      title: color.hex,
      items: [
        {
          label: favourite ? 'Aus Favoriten nehmen' : 'Als Favorit merken',
          onSelect: () => {
            toggleColorFavorite(color.hex);
            redraw();
          },
        },
        {
          label: 'In „Meine Farben“ legen',
          onSelect: () => {
            if (putCustomColor(color.hex)) redraw();
            else toast('„Meine Farben“ ist voll.', 'error');
          },
        },
      ],
    },
  ]);
}

function paletteMenu(wheel: ToolWheel, anchor: HTMLElement): void {
  const shown = shownPalette(wheel.paletteId);
  const choose = (id: string) => {
    wheel.paletteId = id;
    saveSetting('wheelPalette', id);
    wheel.rotColors = null;
    saveSetting('wheelRotColors', null);
    wheel.render(false);
  };
  const extra: MenuItem[] = [
    {
      label: 'Palette importieren (GPL, CSV, JSON) …',
      onSelect: () => {
        void importPaletteFile().then((outcome) => {
          if (!outcome) return;
          if (outcome.ok) {
            choose(outcome.palette.id);
            toast(outcome.message);
          } else toast(outcome.message, 'error');
        });
      },
    },
  ];
  if (shown.kind === 'imported') {
    extra.push({
      label: `„${shown.name}“ entfernen`,
      onSelect: () => {
        deleteImportedPalette(shown.id);
        choose('base');
      },
    });
  }
  popupMenu(anchor, [
    { title: 'Farbpalette', items: listPalettes(loadColorFavorites()).map((p) => ({ label: p.name, checked: p.id === shown.id, onSelect: () => choose(p.id) })) },
    { items: extra },
  ]);
}

/** Draws colour mode into the wheel's layer; `towards` is the screen angle from the wheel to the screen centre. */
export function renderColors(wheel: ToolWheel, layer: HTMLElement, towards: number): void {
  const palette = shownPalette(wheel.paletteId);
  const redraw = () => wheel.render(false);
  const fan = paletteFan(palette, {
    onPick: (color, point) => {
      if (palette.kind === 'custom' && sameColor(color.hex, getBrushState().color)) mixColor(wheel, anchorAt(point), color.ref, color.hex);
      else pickPenColor(color.hex);
    },
    onEmpty: (color, point) => mixColor(wheel, anchorAt(point), color.ref),
    onHold: (color, point) => cellMenu(wheel, palette, color, anchorAt(point)),
    onAdd:
      palette.kind === 'custom'
        ? (add) => {
            if (add.kind === 'cell') {
              if (!addCustomCell(add.pos)) toast('Mehr Felder passen in diese Spalte nicht.', 'error');
            } else if (addCustomColumn(add.side) === null) toast('Das Rad ist rundherum voll.', 'error');
            redraw();
          }
        : undefined,
  });
  // The fan's angles count from the top; a screen angle counts from the right.
  const facing = towards + 90;
  wheel.fanRot0 = facing;
  fan.setRotation(wheel.rotColors ?? facing);
  const holder = makeElement('div', { class: 'wheel-fan' });
  holder.style.transform = 'none';
  holder.appendChild(fan.svg);
  layer.appendChild(holder);
  wheel.fan = fan;
  wheel.markFan = () => fan.mark(getBrushState().color, loadColorFavorites());
  wheel.markFan();

  const screen = currentScreen();
  const frame = wheel.colorFrame();
  const inside = (angle: number) => {
    if (!frame) return true;
    const a = (angle * Math.PI) / 180;
    const p: WheelPoint = { x: frame.centre.x + wheelGeometry.chipRadius * frame.scale * Math.cos(a), y: frame.centre.y + wheelGeometry.chipRadius * frame.scale * Math.sin(a) };
    return insideBy(p, screen) > chipMarginPx;
  };
  const dirs = chipDirections(5, towards, inside);
  const penColor = getBrushState().color;
  const isFavourite = loadColorFavorites().some((c) => sameColor(c, penColor));
  const chip = (label: string, title: string, content: Node | string, onClick: (el: HTMLElement) => void, on = false) => {
    const el = makeElement('button', { type: 'button', class: `wheel-chip${on ? ' on' : ''}`, title, 'aria-label': label }, content);
    el.addEventListener('click', () => onClick(el));
    return el;
  };
  const chips = [
    chip(palette.name, 'Palette wählen oder importieren', makeElement('span', { class: 'wheel-chip-text' }, palette.name), (el) => paletteMenu(wheel, el)),
    chip('Rad schließen', 'Rad schließen', makeIcon('close', 16), () => wheel.close()),
    chip(
      '★',
      'Farbe als Favorit merken',
      '★',
      () => {
        toggleColorFavorite(getBrushState().color);
        redraw();
      },
      isFavourite,
    ),
    chip('Mischen', 'Eigene Farbe: mischen, Hex eintippen', makeIcon('palette', 16), (el) => mixColor(wheel, el)),
    chip('Ablegen', 'Aktuelle Farbe in „Meine Farben“ legen', makeIcon('plus', 16), () => {
      if (putCustomColor(getBrushState().color)) {
        toast('In „Meine Farben“ gelegt');
        redraw();
      } else toast('„Meine Farben“ ist voll – ein Feld lange drücken zum Leeren.', 'error');
    }),
  ];
  chips.forEach((el, i) => {
    placeSlot(el, dirs[i], wheelGeometry.chipRadius, 0, 0);
    layer.appendChild(el);
  });
  // The palette's name is wider than its chip: it moves outwards along the chip's direction until
  // it clears the hub's sectors and the other chips, so it reads whole and covers nothing.
  const name = chips[0].firstElementChild;
  if (name instanceof HTMLElement && name.offsetWidth > 0) {
    const clear = wheelGeometry.chipRadius + chipSizePx / 2 + 4;
    const push = labelPushOut(polar(dirs[0], wheelGeometry.chipRadius), { width: name.offsetWidth, height: name.offsetHeight }, clear);
    const a = (dirs[0] * Math.PI) / 180;
    if (push > 0) name.style.transform = `translate(calc(-50% + ${(push * Math.cos(a)).toFixed(1)}px), calc(-50% + ${(push * Math.sin(a)).toFixed(1)}px))`;
  }
}

setColorModeRenderer(renderColors);
