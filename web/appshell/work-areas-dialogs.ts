// The two dialogs of the work-area flows: choosing one of several areas, and editing an area's
// name, size, template and (for further areas) its place.
import { makeElement } from '../base/element';
import { numberField, textField, formSection } from '../base/form-fields';
import { openModal } from '../base/modal';
import { formatLength, mmToUnit, unitToMm, type LengthUnit } from '../geometry/length';
import type { PlacedArea } from '../project/project-data';
import { listAreaTemplates, maxAreaSizeMm, minAreaSizeMm, type AreaTemplate } from './area-templates';

export interface AreaRecord {
  readonly id?: string;
  readonly name: string;
  readonly widthMm: number;
  readonly depthMm: number;
  readonly templateId: string | null;
  readonly x?: number;
  readonly y?: number;
}

export interface AreaDialogInput {
  readonly title: string;
  readonly okLabel: string;
  readonly unit: LengthUnit;
  readonly movable: boolean;
  readonly start: AreaRecord;
}

/** "<width> × <depth>" in the display unit. */
export function areaSizeText(area: { widthMm: number; depthMm: number }, unit: LengthUnit): string {
  return `${formatLength(area.widthMm, unit)} × ${formatLength(area.depthMm, unit)}`;
}

/** With at most one area the answer is that area (or null) at once, without a dialog. */
export function pickAreaDialog(areas: readonly PlacedArea[], title: string, unit: LengthUnit): Promise<PlacedArea | null> {
  if (areas.length <= 1) return Promise.resolve(areas[0] ?? null);
  return new Promise((resolve) => {
    let answer: PlacedArea | null = null;
    const modal = openModal(title, { onClose: () => resolve(answer) });
    const choose = (area: PlacedArea | null) => {
      answer = area;
      modal.close();
    };
    modal.body.append(
      makeElement(
        'div',
        { class: 'area-pick' },
        ...areas.map((area) =>
          makeElement(
            'button',
            { type: 'button', class: 'btn btn-secondary area-pick-btn', onClick: () => choose(area) },
            makeElement('b', {}, area.name ?? ''),
            makeElement('span', { class: 'hint' }, areaSizeText(area, unit)),
          ),
        ),
      ),
    );
    modal.foot.append(makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => choose(null) }, 'Abbrechen'));
  });
}

const defaultNamePattern = /^Fläche \d+$/;

/** The working copy after choosing a template: size and id from it, and its name unless the user named the area. */
export function applyTemplate(copy: AreaRecord, template: AreaTemplate, startName: string): AreaRecord {
  const keepName = !(defaultNamePattern.test(copy.name) || copy.name === startName);
  return {
    ...copy,
    widthMm: template.widthMm,
    depthMm: template.depthMm,
    templateId: template.id,
    name: keepName ? copy.name : template.name,
  };
}

export function areaDialog(input: AreaDialogInput): Promise<AreaRecord | null> {
  const { unit } = input;
  const pixel = unit === 'px';
  const templates = listAreaTemplates(pixel ? 'pixel' : 'metric');
  return new Promise((resolve) => {
    let copy: AreaRecord = input.start;
    let answer: AreaRecord | null = null;
    const modal = openModal(input.title, { onClose: () => resolve(answer) });

    const build = () => {
      const templateButtons = templates.map((t) =>
        makeElement(
          'button',
          {
            type: 'button',
            class: t.id === copy.templateId ? 'btn btn-secondary btn-sm on' : 'btn btn-secondary btn-sm',
            title: areaSizeText(t, unit),
            onClick: () => {
              copy = applyTemplate(copy, t, input.start.name);
              build();
            },
          },
          t.name,
        ),
      );
      const size = (label: string, mm: number, set: (mm: number) => void) =>
        numberField({
          label,
          value: mmToUnit(mm, unit),
          min: mmToUnit(minAreaSizeMm, unit),
          max: mmToUnit(maxAreaSizeMm, unit),
          unit,
          onChange: (v) => set(unitToMm(v, unit)),
        });
      const place = (label: string, mm: number, set: (mm: number) => void) =>
        numberField({ label, value: mmToUnit(mm, unit), unit, onChange: (v) => set(unitToMm(v, unit)) });
      modal.body.replaceChildren(
        formSection('Vorlage', makeElement('div', { class: 'area-templates' }, ...templateButtons)),
        formSection(
          'Maße',
          textField('Name', copy.name, (text) => {
            copy = { ...copy, name: text };
          }),
          size(pixel ? 'Breite (X)' : 'Länge (X)', copy.widthMm, (mm) => {
            copy = { ...copy, widthMm: mm, templateId: null };
          }),
          size(pixel ? 'Höhe (Y)' : 'Breite (Y)', copy.depthMm, (mm) => {
            copy = { ...copy, depthMm: mm, templateId: null };
          }),
        ),
        input.movable
          ? formSection(
              'Lage (linke untere Ecke)',
              place('X', copy.x ?? 0, (mm) => {
                copy = { ...copy, x: mm };
              }),
              place('Y', copy.y ?? 0, (mm) => {
                copy = { ...copy, y: mm };
              }),
            )
          : makeElement('p', { class: 'field-hint' }, 'Die erste Arbeitsfläche liegt immer am Nullpunkt.'),
      );
    };

    const accept = () => {
      // A number still being typed is taken first; a field that refused its text keeps the dialog open.
      const focused = document.activeElement;
      if (focused instanceof HTMLInputElement && modal.body.contains(focused)) {
        focused.dispatchEvent(new Event('change'));
        focused.blur();
      }
      if (modal.body.querySelector('input.invalid')) return;
      if (!(copy.widthMm >= minAreaSizeMm && copy.depthMm >= minAreaSizeMm)) return;
      answer = { ...copy, name: copy.name.trim() || input.start.name };
      modal.close();
    };
    build();
    modal.foot.append(
      makeElement('button', { type: 'button', class: 'btn btn-secondary', onClick: () => modal.close() }, 'Abbrechen'),
      makeElement('button', { type: 'button', class: 'btn btn-primary', onClick: accept }, input.okLabel),
    );
  });
}
