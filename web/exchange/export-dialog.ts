// The dialog "Exportieren": what to export (construction, 3D model or sketch), the format card,
// picture options for sketches and the scope. Its choices are remembered as the setting "export"
// after every confirmed export; the scope is not, it follows the selection each time.
import { makeElement } from '../base/element';
import { checkboxField, segmentedField } from '../base/form-fields';
import { openModal } from '../base/modal';
import { loadSetting } from '../base/page-storage';
import type { SketchBackground } from './sketch-export';
import { saveUserSetting } from '../base/storage-report';
import { formatsExporting, type ExportTarget, type FormatsFor } from './file-formats';

export type { ExportTarget };
export type CadFormat = FormatsFor<'cad'>;
export type ModelFormat = FormatsFor<'model'>;
export type SketchFormat = FormatsFor<'sketch'>;
export type ExportFormat = CadFormat | ModelFormat | SketchFormat;
export type ExportScope = 'all' | 'selection';

export interface ExportSettings {
  readonly target: ExportTarget;
  readonly cadFormat: CadFormat;
  readonly modelFormat: ModelFormat;
  readonly sketchFormat: SketchFormat;
  readonly dpi: number;
  /** JPEG quality 0…1. */
  readonly quality: number;
  readonly background: SketchBackground;
  readonly includeCad: boolean;
}

export interface ExportChoice {
  readonly target: ExportTarget;
  readonly format: ExportFormat;
  readonly scope: ExportScope;
  readonly dpi?: number;
  readonly quality?: number;
  readonly background?: SketchBackground;
  readonly includeCad?: boolean;
}

export interface ExportCounts {
  readonly cad: number;
  readonly model: number;
  readonly sketch: number;
}

export interface ExportFormatCard {
  readonly id: ExportFormat;
  readonly title: string;
  readonly text: string;
}

/** The format cards of each target, in the order of the file format table. */
export const exportFormats: Readonly<Record<ExportTarget, readonly ExportFormatCard[]>> = {
  cad: cardsOf('cad'),
  model: cardsOf('model'),
  sketch: cardsOf('sketch'),
};

function cardsOf(target: ExportTarget): ExportFormatCard[] {
  return formatsExporting(target).map((f) => {
    const card = f.exports![target]!;
    return { id: f.id as ExportFormat, title: card.title, text: card.text };
  });
}

export const exportResolutions: readonly number[] = [72, 150, 300, 600];

const targetNotes: Readonly<Record<ExportTarget, string>> = {
  model:
    'Körper und Flächen aller sichtbaren CAD-Ebenen (IGES und 3DM auch die Kurven). Skizzen werden nie exportiert. Einheit: Millimeter.',
  sketch:
    'Exportiert die Draufsicht. Auf weißem Hintergrund werden weiße/hellgraue Striche dunkel (wie Bleistift auf Papier). Skizzen landen nie im CAD- oder Fräsexport.',
  cad: 'Skizzen-Ebenen werden nie exportiert. Freiformkurven und Ellipsen werden im DXF als feine Polylinie (0,01 mm) geschrieben.',
};

export const defaultExportSettings: ExportSettings = {
  target: 'cad',
  cadFormat: 'dxf',
  modelFormat: 'step',
  sketchFormat: 'png',
  dpi: 300,
  quality: 0.9,
  background: 'dark',
  includeCad: false,
};

const settingName = 'export';

// The cards' title over a smaller plain text; the stylesheet sets only the frame of a card.
const cardStyle = 'text-align: left; padding: 8px 10px; color: inherit';
const cardTextStyle = 'font-weight: 400; font-size: 12px; line-height: 1.35; opacity: 0.75; margin-top: 4px';

const oneOf = <T extends string>(value: unknown, allowed: readonly T[], fallback: T): T =>
  typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;

const ids = (target: ExportTarget) => exportFormats[target].map((f) => f.id);

/**
 * The remembered settings over the defaults; a field stored with a wrong value takes its default.
 * Without anything stored the target is "sketch" for a drawing of sketch strokes only.
 */
export function loadExportSettings(counts: ExportCounts): ExportSettings {
  const raw = loadSetting<unknown>(settingName, null);
  const d = defaultExportSettings;
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) {
    return { ...d, target: counts.cad === 0 && counts.sketch > 0 ? 'sketch' : 'cad' };
  }
  const s = raw as Record<string, unknown>;
  const quality = typeof s.quality === 'number' && s.quality >= 0.4 && s.quality <= 1 ? s.quality : d.quality;
  return {
    target: oneOf(s.target, ['cad', 'model', 'sketch'], d.target),
    cadFormat: oneOf(s.cadFormat, ids('cad') as CadFormat[], d.cadFormat),
    modelFormat: oneOf(s.modelFormat, ids('model') as ModelFormat[], d.modelFormat),
    sketchFormat: oneOf(s.sketchFormat, ids('sketch') as SketchFormat[], d.sketchFormat),
    dpi: typeof s.dpi === 'number' && exportResolutions.includes(s.dpi) ? s.dpi : d.dpi,
    quality,
    background: oneOf(s.background, ['dark', 'white', 'transparent'], d.background),
    includeCad: typeof s.includeCad === 'boolean' ? s.includeCad : d.includeCad,
  };
}

export function formatOf(settings: ExportSettings): ExportFormat {
  if (settings.target === 'cad') return settings.cadFormat;
  if (settings.target === 'model') return settings.modelFormat;
  return settings.sketchFormat;
}

/** The dialog's answer for these settings; a JPEG never gets a transparent background. */
export function exportChoiceOf(settings: ExportSettings, scope: ExportScope): ExportChoice {
  const format = formatOf(settings);
  if (settings.target !== 'sketch') return { target: settings.target, format, scope };
  const background = format === 'jpeg' && settings.background === 'transparent' ? 'white' : settings.background;
  return {
    target: 'sketch',
    format,
    scope,
    dpi: settings.dpi,
    quality: settings.quality,
    background,
    includeCad: settings.includeCad,
  };
}

function withFormat(settings: ExportSettings, format: ExportFormat): ExportSettings {
  if (settings.target === 'cad') return { ...settings, cadFormat: format as CadFormat };
  if (settings.target === 'model') return { ...settings, modelFormat: format as ModelFormat };
  return { ...settings, sketchFormat: format as SketchFormat };
}

/** Opens the dialog; resolves with the choice, or null when it was cancelled. */
export function openExportDialog(selectionCount: number, counts: ExportCounts): Promise<ExportChoice | null> {
  return new Promise((resolve) => {
    let settings = loadExportSettings(counts);
    let scope: ExportScope = selectionCount > 0 ? 'selection' : 'all';
    let answer: ExportChoice | null = null;

    const modal = openModal('Exportieren', {
      onClose: () => {
        window.removeEventListener('keydown', onKey, true);
        resolve(answer);
      },
    });
    modal.root.classList.add('export-dialog');
    modal.root.setAttribute('aria-label', 'Exportieren');
    const content = makeElement('div', { class: 'export' });
    modal.body.append(content);

    const confirm = () => {
      saveUserSetting(settingName, settings, 'Die Export-Einstellung');
      answer = exportChoiceOf(settings, scope);
      modal.close();
    };
    const change = (next: ExportSettings) => {
      settings = next;
      rebuild();
    };

    // Caught before every other key handler, so neither the workspace nor the Escape stack of the
    // kit sees these keys while the dialog is open.
    function onKey(event: KeyboardEvent): void {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopImmediatePropagation();
        modal.close();
      } else if (event.key === 'Enter' && !(document.activeElement instanceof HTMLButtonElement)) {
        event.preventDefault();
        event.stopImmediatePropagation();
        confirm();
      }
    }
    window.addEventListener('keydown', onKey, true);

    function rebuild(): void {
      const format = formatOf(settings);
      const sections: HTMLElement[] = [
        segmentedField(
          'Was exportieren?',
          settings.target,
          [
            { v: 'cad', label: `Konstruktion (${counts.cad})` },
            { v: 'model', label: `3D-Modell (${counts.model})` },
            { v: 'sketch', label: `Skizze (${counts.sketch})` },
          ],
          (v) => change({ ...settings, target: v as ExportTarget }),
        ),
        makeElement(
          'div',
          { class: 'field form-field' },
          makeElement('span', { class: 'field-label' }, 'Format'),
          makeElement(
            'div',
            { class: 'export-formats' },
            ...exportFormats[settings.target].map((card) =>
              makeElement(
                'button',
                {
                  type: 'button',
                  class: card.id === format ? 'export-format on' : 'export-format',
                  style: cardStyle,
                  'aria-pressed': String(card.id === format),
                  'data-format': card.id,
                  onClick: () => change(withFormat(settings, card.id)),
                },
                makeElement('div', { class: 'export-format-title' }, card.title),
                makeElement('div', { class: 'export-format-text', style: cardTextStyle }, card.text),
              ),
            ),
          ),
        ),
      ];
      if (settings.target === 'sketch') sections.push(...pictureFields(format));
      sections.push(
        segmentedField(
          'Umfang',
          scope,
          [
            { v: 'all', label: 'Alle sichtbaren Ebenen' },
            { v: 'selection', label: selectionCount > 0 ? `Nur Auswahl (${selectionCount})` : 'Nur Auswahl' },
          ],
          (v) => {
            scope = v === 'selection' && selectionCount > 0 ? 'selection' : 'all';
            rebuild();
          },
        ),
        makeElement('p', { class: 'export-note' }, targetNotes[settings.target]),
      );
      content.replaceChildren(...sections);
      if (selectionCount === 0) {
        const only = content.querySelectorAll<HTMLButtonElement>('[aria-label="Umfang"] button')[1];
        if (only) only.disabled = true;
      }
    }

    function pictureFields(format: ExportFormat): HTMLElement[] {
      const fields: HTMLElement[] = [];
      if (format === 'png' || format === 'jpeg') {
        fields.push(
          segmentedField(
            'Auflösung',
            String(settings.dpi),
            exportResolutions.map((n) => ({ v: String(n), label: `${n} dpi` })),
            (v) => change({ ...settings, dpi: Number(v) }),
          ),
        );
      }
      if (format === 'jpeg') {
        const percent = Math.round(settings.quality * 100);
        const shown = makeElement('span', { class: 'export-quality-value' }, `${percent} %`);
        const slider = makeElement('input', {
          type: 'range',
          min: '40',
          max: '100',
          step: '1',
          value: String(percent),
          'aria-label': 'JPEG-Qualität',
        });
        slider.value = String(percent);
        // Moving the slider only updates the number; the content is not rebuilt under the pointer.
        slider.addEventListener('input', () => {
          settings = { ...settings, quality: Number(slider.value) / 100 };
          shown.textContent = `${slider.value} %`;
        });
        fields.push(
          makeElement(
            'div',
            { class: 'field form-field' },
            makeElement('span', { class: 'field-label' }, 'Qualität'),
            makeElement('div', { class: 'export-quality' }, slider, shown),
          ),
        );
      }
      const jpeg = format === 'jpeg';
      const background = jpeg && settings.background === 'transparent' ? 'white' : settings.background;
      const backgroundField = segmentedField(
        'Hintergrund',
        background,
        [
          { v: 'dark', label: 'Dunkel (wie Bildschirm)' },
          { v: 'white', label: 'Weiß' },
          { v: 'transparent', label: 'Transparent' },
        ],
        (v) => change({ ...settings, background: v as SketchBackground }),
      );
      if (jpeg) {
        const transparent = backgroundField.querySelectorAll<HTMLButtonElement>('button')[2];
        if (transparent) transparent.disabled = true;
      }
      fields.push(
        backgroundField,
        checkboxField('CAD-Linien mit ins Bild nehmen', settings.includeCad, (on) => change({ ...settings, includeCad: on })),
      );
      return fields;
    }

    rebuild();
    modal.foot.append(
      makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => modal.close() }, 'Abbrechen'),
      makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: () => confirm() }, 'Exportieren'),
    );
  });
}
