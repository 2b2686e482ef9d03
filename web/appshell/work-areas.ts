// The work areas of an open project: the list on the project page and the add, change and delete
// flows. The main area lives in `data.workArea`, the further ones in `data.extraAreas`; deleting an
// area never touches the drawing.
import { choiceDialog } from '../base/choice-dialog';
import { makeElement } from '../base/element';
import { makeIcon } from '../base/icons';
import { toast } from '../base/toast';
import type { LengthUnit } from '../geometry/length';
import {
  isValidWorkArea,
  listWorkAreas,
  mainAreaId,
  nextAreaName,
  noAreaTemplateId,
  placeForNewArea,
  type ExtraArea,
  type PlacedArea,
  type ProjectData,
} from '../project/project-data';
import type { ProjectDocument } from '../project/project-document';
import { areaDialog, areaSizeText, pickAreaDialog, type AreaDialogInput, type AreaRecord } from './work-areas-dialogs';

/** The dialogs the flows use; replaceable so that the flows can be checked without a page. */
export interface WorkAreaDialogs {
  pick(areas: readonly PlacedArea[], title: string, unit: LengthUnit): Promise<PlacedArea | null>;
  edit(input: AreaDialogInput): Promise<AreaRecord | null>;
  confirmDelete(name: string): Promise<boolean>;
}

export const workAreaDialogs: WorkAreaDialogs = {
  pick: pickAreaDialog,
  edit: areaDialog,
  confirmDelete: (name) =>
    choiceDialog({
      title: 'Arbeitsfläche löschen?',
      text: `„${name}“ wird entfernt. Deine Zeichnung bleibt unverändert – nur die Fläche verschwindet.`,
      buttons: [
        { value: false, label: 'Abbrechen' },
        { value: true, label: 'Löschen', kind: 'danger' },
      ],
      cancelValue: false,
    }),
};

export interface WorkAreaHost {
  readonly project: ProjectDocument;
  /** After a change: areas to the views, project dirty, live view told, title refreshed. */
  changed(): void;
  zoomAll(): void;
}

export interface WorkAreaFlows {
  add(): Promise<void>;
  change(area?: PlacedArea): Promise<void>;
  remove(area?: PlacedArea): Promise<void>;
  /** The area list of the project page; redrawn after every flow. */
  readonly list: HTMLElement;
  redraw(): void;
}

const defaultSize = { widthMm: 297, depthMm: 210 };

function newAreaId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  return `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;
}

function withAreas(data: ProjectData, patch: Partial<Pick<ProjectData, 'workArea' | 'extraAreas'>>): ProjectData {
  return { ...data, ...patch };
}

export function workAreaFlows(host: WorkAreaHost, dialogs: WorkAreaDialogs = workAreaDialogs): WorkAreaFlows {
  const { project } = host;
  const unit = project.data.units.display;
  const list = makeElement('div', { class: 'area-facts' });

  const finish = (message: string) => {
    host.changed();
    redraw();
    toast(message);
  };

  async function add(): Promise<void> {
    const areas = listWorkAreas(project.data);
    const last = areas[areas.length - 1];
    const place = placeForNewArea(areas);
    const start: AreaRecord = {
      name: nextAreaName(areas),
      widthMm: last ? last.widthMm : defaultSize.widthMm,
      depthMm: last ? last.depthMm : defaultSize.depthMm,
      templateId: last ? (last.templateId ?? null) : null,
      x: place.x,
      y: place.y,
    };
    const result = await dialogs.edit({ title: 'Arbeitsfläche hinzufügen', okLabel: 'Hinzufügen', unit, movable: areas.length > 0, start });
    if (!result) return;
    const data = project.data;
    if (isValidWorkArea(data.workArea)) {
      const extra: ExtraArea = {
        id: newAreaId(),
        name: result.name,
        widthMm: result.widthMm,
        depthMm: result.depthMm,
        templateId: result.templateId,
        x: result.x ?? place.x,
        y: result.y ?? place.y,
      };
      project.data = withAreas(data, { extraAreas: [...data.extraAreas, extra] });
    } else {
      project.data = withAreas(data, {
        workArea: { name: result.name, widthMm: result.widthMm, depthMm: result.depthMm, templateId: result.templateId },
      });
    }
    finish(`„${result.name}“ hinzugefügt`);
    host.zoomAll();
  }

  async function change(given?: PlacedArea): Promise<void> {
    const areas = listWorkAreas(project.data);
    if (areas.length === 0) {
      toast('Noch keine Arbeitsfläche – erst hinzufügen.', 'error');
      return;
    }
    const area = given ?? (await dialogs.pick(areas, 'Welche Arbeitsfläche ändern?', unit));
    if (!area) return;
    const isMain = area.id === mainAreaId;
    const result = await dialogs.edit({
      title: 'Arbeitsfläche ändern',
      okLabel: 'Übernehmen',
      unit,
      movable: !isMain,
      start: { id: area.id, name: area.name ?? '', widthMm: area.widthMm, depthMm: area.depthMm, templateId: area.templateId ?? null, x: area.x, y: area.y },
    });
    if (!result) return;
    const data = project.data;
    if (isMain) {
      project.data = withAreas(data, {
        workArea: { name: result.name, widthMm: result.widthMm, depthMm: result.depthMm, templateId: result.templateId },
      });
    } else {
      const replaced: ExtraArea = {
        id: area.id,
        name: result.name,
        widthMm: result.widthMm,
        depthMm: result.depthMm,
        templateId: result.templateId,
        x: result.x ?? area.x,
        y: result.y ?? area.y,
      };
      project.data = withAreas(data, { extraAreas: data.extraAreas.map((a) => (a.id === area.id ? replaced : a)) });
    }
    finish(`„${result.name}“ geändert`);
  }

  async function remove(given?: PlacedArea): Promise<void> {
    const areas = listWorkAreas(project.data);
    if (areas.length === 0) {
      toast('Keine Arbeitsfläche zum Löschen.', 'error');
      return;
    }
    const area = given ?? (await dialogs.pick(areas, 'Welche Arbeitsfläche löschen?', unit));
    if (!area) return;
    const name = area.name ?? '';
    if (!(await dialogs.confirmDelete(name))) return;
    const data = project.data;
    if (area.id === mainAreaId) {
      project.data = withAreas(data, { workArea: { name: 'Ohne Arbeitsfläche', widthMm: 0, depthMm: 0, templateId: noAreaTemplateId } });
    } else {
      project.data = withAreas(data, { extraAreas: data.extraAreas.filter((a) => a.id !== area.id) });
    }
    finish(`„${name}“ gelöscht`);
  }

  function redraw(): void {
    const areas = listWorkAreas(project.data);
    const head = makeElement(
      'div',
      { class: 'layer-section-head' },
      makeElement('span', { class: 'layer-section-title' }, 'Arbeitsflächen'),
      makeElement(
        'button',
        { type: 'button', class: 'icon-btn', title: 'Arbeitsfläche hinzufügen', 'aria-label': 'Arbeitsfläche hinzufügen', onClick: () => void add() },
        makeIcon('plus', 18),
      ),
    );
    const rows = areas.map((area) =>
      makeElement(
        'div',
        { class: 'area-row' },
        makeElement(
          'button',
          { type: 'button', class: 'area-row-name', title: 'Antippen zum Ändern', onClick: () => void change(area) },
          makeElement('b', {}, area.name ?? ''),
          ' ',
          areaSizeText(area, unit),
        ),
        makeElement(
          'button',
          {
            type: 'button',
            class: 'icon-btn',
            title: 'Arbeitsfläche löschen',
            'aria-label': `${area.name ?? ''} löschen`,
            onClick: () => void remove(area),
          },
          makeIcon('trash', 16),
        ),
      ),
    );
    list.replaceChildren(
      head,
      ...(rows.length > 0 ? rows : [makeElement('p', { class: 'field-hint' }, 'Keine – frei zeichnen. Mit + eine Fläche anlegen.')]),
    );
  }
  redraw();
  return { add, change, remove, list, redraw };
}
