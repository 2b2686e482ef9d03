// The text dialog: text, font (with loading of own font files), cap height,
// alignment, line spacing and the kind of result, with a live preview.
import { makeElement } from '../base/element';
import { errorText } from '../base/error-text';
import { formSection, numberField, segmentedField } from '../base/form-fields';
import { openModal } from '../base/modal';
import { toast } from '../base/toast';
import { fontFor, fontList, importFontFile, type FontEntry } from './fonts';
import type { TextOutline } from './glyph-outlines';
import { textOutlines, type TextAlign, type TextOutput, type TextSettings } from './text-layout';

export interface TextDialogOptions {
  readonly title?: string;
  readonly ok?: string;
  readonly showOutput?: boolean;
}

export const previewWidth = 560;
export const previewHeight = 140;
const previewPad = 12;

/** The canvas transform that fits the rings into the preview: scale, then the
 * offsets of a centred, y-flipped drawing. Null when there is nothing. */
export function previewFit(outlines: readonly TextOutline[]): { scale: number; dx: number; dy: number } | null {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const o of outlines) {
    for (const [x, y] of o.outer) {
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
      y0 = Math.min(y0, y);
      y1 = Math.max(y1, y);
    }
  }
  if (!Number.isFinite(x0)) return null;
  const w = Math.max(x1 - x0, 1e-6);
  const h = Math.max(y1 - y0, 1e-6);
  const scale = Math.min((previewWidth - 2 * previewPad) / w, (previewHeight - 2 * previewPad) / h);
  // Canvas x = dx + scale·x, canvas y = dy − scale·y.
  return {
    scale,
    dx: previewWidth / 2 - scale * ((x0 + x1) / 2),
    dy: previewHeight / 2 + scale * ((y0 + y1) / 2),
  };
}

function drawPreview(canvas: HTMLCanvasElement, outlines: readonly TextOutline[]): void {
  const g = canvas.getContext('2d');
  if (!g) return;
  g.clearRect(0, 0, canvas.width, canvas.height);
  const fit = previewFit(outlines);
  if (!fit) return;
  const color = getComputedStyle(canvas).color;
  g.fillStyle = color || '#222';
  g.beginPath();
  for (const o of outlines) {
    for (const ring of [o.outer, ...o.holes]) {
      ring.forEach(([x, y], i) => {
        const cx = fit.dx + fit.scale * x;
        const cy = fit.dy - fit.scale * y;
        if (i === 0) g.moveTo(cx, cy);
        else g.lineTo(cx, cy);
      });
      g.closePath();
    }
  }
  g.fill('evenodd');
}

const fontLabel = (f: FontEntry): string => (f.builtin ? f.label : `${f.label} (eigene)`);

/** Resolves the chosen settings, or null when the dialog is closed. */
export function textDialog(initial: TextSettings, options: TextDialogOptions = {}): Promise<TextSettings | null> {
  const { title = 'Text', ok = 'Platzieren', showOutput = true } = options;
  return new Promise((resolve) => {
    let settled = false;
    const finish = (value: TextSettings | null) => {
      if (settled) return;
      settled = true;
      resolve(value);
    };
    let s: TextSettings = { ...initial };
    const modal = openModal(title, { onClose: () => finish(null) });

    const area = makeElement('textarea', { class: 'input text-input', rows: 3, placeholder: 'Text eingeben …' });
    area.value = s.value;
    area.addEventListener('input', () => {
      s = { ...s, value: area.value };
      refresh();
    });

    const select = makeElement('select', { class: 'input' });
    const fillFonts = () => {
      select.replaceChildren(...fontList().map((f) => makeElement('option', { value: f.id }, fontLabel(f))));
      select.value = s.font;
    };
    fillFonts();
    select.addEventListener('change', () => {
      s = { ...s, font: select.value };
      refresh();
    });
    const fileInput = makeElement('input', {
      type: 'file',
      accept: '.ttf,.otf,.woff,font/ttf,font/otf,font/woff',
      style: 'display:none',
    });
    fileInput.addEventListener('change', () => {
      const file = fileInput.files?.[0];
      fileInput.value = '';
      if (!file) return;
      importFontFile(file).then(
        (entry) => {
          s = { ...s, font: entry.id };
          fillFonts();
          toast(`Schrift „${entry.label}“ geladen.`);
          refresh();
        },
        (error) => toast(errorText(error), 'error'),
      );
    });
    const loadButton = makeElement(
      'button',
      { type: 'button', class: 'btn btn-secondary btn-sm', title: 'Eigene Schriftdatei (.ttf, .otf, .woff) laden', onClick: () => fileInput.click() },
      'Laden …',
    );
    const fontField = makeElement(
      'div',
      { class: 'field form-field' },
      makeElement('span', { class: 'field-label' }, 'Schrift'),
      makeElement('span', { class: 'num-row' }, select, loadButton, fileInput),
    );

    const heightField = numberField({
      label: 'Höhe (Großbuchstaben)',
      value: s.height,
      unit: 'mm',
      min: 0.1,
      onChange: (v) => {
        s = { ...s, height: v };
      },
    });
    const alignField = segmentedField(
      'Ausrichtung',
      s.align,
      [
        { v: 'left', label: 'Links' },
        { v: 'center', label: 'Mitte' },
        { v: 'right', label: 'Rechts' },
      ],
      (v) => {
        s = { ...s, align: v as TextAlign };
        refresh();
      },
    );
    const spacingField = numberField({
      label: 'Zeilenabstand',
      value: s.spacing ?? 1,
      unit: '×',
      min: 0.5,
      max: 4,
      onChange: (v) => {
        s = { ...s, spacing: v };
        refresh();
      },
    });
    const outputField = showOutput
      ? segmentedField(
          'Ergebnis',
          s.output,
          [
            { v: 'curves', label: 'Kurven' },
            { v: 'fill', label: 'Gefüllt' },
            { v: 'surface', label: 'Fläche 3D' },
          ],
          (v) => {
            s = { ...s, output: v as TextOutput };
          },
        )
      : null;
    const canvas = makeElement('canvas', { class: 'text-preview', width: previewWidth, height: previewHeight });
    const note = makeElement(
      'p',
      { class: 'field-hint' },
      'Kurven: geschlossene Polylinien (für Fräsen und CAD-Export). Gefüllt: farbige Fläche wie in der Illustration. Fläche 3D: echte ebene Flächen für STEP/3DM.',
    );
    modal.body.append(formSection('Text', area, fontField, heightField, alignField, spacingField, outputField, canvas, note));

    // Only the newest of overlapping renders draws.
    let renderNo = 0;
    function refresh(): void {
      const mine = ++renderNo;
      const wanted = s;
      fontFor(wanted.font || 'sans')
        .then(({ font }) => textOutlines(font, { value: wanted.value, height: 10, align: wanted.align, spacing: wanted.spacing }))
        .catch(() => [] as TextOutline[])
        .then((outlines) => {
          if (mine === renderNo) drawPreview(canvas, outlines);
        });
    }

    const cancel = makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => modal.close() }, 'Abbrechen');
    const confirm = makeElement(
      'button',
      {
        type: 'button',
        class: 'btn btn-primary',
        onClick: () => {
          if (!area.value.trim()) {
            toast('Bitte einen Text eingeben.', 'error');
            return;
          }
          finish({ ...s, value: area.value, font: s.font || 'sans' });
          modal.close();
        },
      },
      ok,
    );
    modal.foot.append(cancel, confirm);
    refresh();
    setTimeout(() => area.focus(), 50);
  });
}
