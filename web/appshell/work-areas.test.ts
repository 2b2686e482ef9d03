// @vitest-environment happy-dom
import { watchToasts } from '../base/testing/toast-log';
import { beforeEach, describe, expect, it } from 'vitest';
import { createProject } from '../project/project-document';
import type { PlacedArea } from '../project/project-data';
import type { AreaDialogInput, AreaRecord } from './work-areas-dialogs';
import { areaDialog, pickAreaDialog } from './work-areas-dialogs';
import { workAreaFlows, type WorkAreaDialogs } from './work-areas';

const toastTexts = watchToasts();

function setup(workArea = { name: 'A4', widthMm: 297, depthMm: 210, templateId: 'a4' }) {
  const project = createProject({ name: 'P', displayUnit: 'mm', workArea });
  project.dirty = false;
  const asked: AreaDialogInput[] = [];
  const picked: string[] = [];
  let answer: (input: AreaDialogInput) => AreaRecord | null = (input) => input.start;
  let confirm = true;
  const dialogs: WorkAreaDialogs = {
    pick: async (areas, title) => {
      picked.push(title);
      return areas[areas.length - 1] ?? null;
    },
    edit: async (input) => {
      asked.push(input);
      return answer(input);
    },
    confirmDelete: async () => confirm,
  };
  let changed = 0;
  let zoomed = 0;
  const flows = workAreaFlows(
    {
      project,
      changed: () => {
        changed++;
        project.dirty = true;
      },
      zoomAll: () => zoomed++,
    },
    dialogs,
  );
  return {
    project,
    flows,
    asked,
    picked,
    setAnswer: (f: typeof answer) => (answer = f),
    setConfirm: (v: boolean) => (confirm = v),
    counts: () => ({ changed, zoomed }),
  };
}

describe('work-area flows', () => {
  beforeEach(() => document.body.replaceChildren());

  it('the first area of a project without one becomes the main area at the origin, without a position', async () => {
    const h = setup({ name: 'Ohne Arbeitsfläche', widthMm: 0, depthMm: 0, templateId: 'ohne' });
    expect(h.flows.list.textContent).toContain('Keine – frei zeichnen. Mit + eine Fläche anlegen.');
    h.setAnswer((input) => ({ ...input.start, name: 'Platte', x: 40, y: 40 }));
    await h.flows.add();
    expect(h.asked[0]).toMatchObject({ title: 'Arbeitsfläche hinzufügen', okLabel: 'Hinzufügen', movable: false });
    expect(h.asked[0].start).toMatchObject({ name: 'Fläche 1', widthMm: 297, depthMm: 210, templateId: null });
    expect(h.project.data.workArea).toEqual({ name: 'Platte', widthMm: 297, depthMm: 210, templateId: null });
    expect(h.project.data.extraAreas).toEqual([]);
    expect(h.project.dirty).toBe(true);
    expect(h.counts()).toEqual({ changed: 1, zoomed: 1 });
    expect(toastTexts()).toContain('„Platte“ hinzugefügt');
    expect(h.flows.list.querySelectorAll('.area-row')).toHaveLength(1);
  });

  it('a further area gets the last size, a place right of it and a new id', async () => {
    const h = setup();
    await h.flows.add();
    expect(h.asked[0].movable).toBe(true);
    const [extra] = h.project.data.extraAreas;
    expect(extra).toMatchObject({ name: 'Fläche 2', widthMm: 297, depthMm: 210, templateId: 'a4', x: 347, y: 0 });
    expect(extra.id).toMatch(/.{8,}/);
  });

  it('deleting the main area keeps the further areas where they are and never touches the drawing', async () => {
    const h = setup();
    await h.flows.add();
    const drawing = h.project.drawing;
    const main = h.flows.list.querySelector<HTMLButtonElement>('.area-row .icon-btn')!;
    expect(main.getAttribute('aria-label')).toBe('A4 löschen');
    const main0 = { id: 'haupt', name: 'A4', widthMm: 297, depthMm: 210, x: 0, y: 0 } as PlacedArea;
    await h.flows.remove(main0);
    expect(h.project.data.workArea).toEqual({ name: 'Ohne Arbeitsfläche', widthMm: 0, depthMm: 0, templateId: 'ohne' });
    expect(h.project.data.extraAreas).toHaveLength(1);
    expect(h.project.data.extraAreas[0]).toMatchObject({ x: 347, y: 0 });
    expect(h.project.drawing).toBe(drawing);
    expect(h.flows.list.querySelector('.area-row-name b')!.textContent).toBe('Fläche 2');
  });

  it('refusing the delete question or cancelling the dialog changes nothing', async () => {
    const h = setup();
    h.setConfirm(false);
    await h.flows.remove();
    h.setAnswer(() => null);
    await h.flows.change();
    await h.flows.add();
    expect(h.project.data.workArea.widthMm).toBe(297);
    expect(h.project.dirty).toBe(false);
    expect(h.counts().changed).toBe(0);
  });

  it('change asks which area only when there are several, and keeps the id of a further area', async () => {
    const h = setup();
    await h.flows.change();
    expect(h.picked).toEqual(['Welche Arbeitsfläche ändern?']);
    expect(h.asked[0].movable).toBe(false);
    await h.flows.add();
    const id = h.project.data.extraAreas[0].id;
    h.setAnswer((input) => ({ ...input.start, name: 'Rest', widthMm: 100, x: 500 }));
    await h.flows.change();
    expect(h.project.data.extraAreas[0]).toMatchObject({ id, name: 'Rest', widthMm: 100, x: 500 });
    expect(toastTexts()).toContain('„Rest“ geändert');
  });

  it('change and delete without any area say so', async () => {
    const h = setup({ name: 'Ohne Arbeitsfläche', widthMm: 0, depthMm: 0, templateId: 'ohne' });
    await h.flows.change();
    await h.flows.remove();
    expect(toastTexts()).toEqual(expect.arrayContaining(['Noch keine Arbeitsfläche – erst hinzufügen.', 'Keine Arbeitsfläche zum Löschen.']));
    expect(h.asked).toHaveLength(0);
  });
});

describe('work-area dialogs', () => {
  beforeEach(() => {
    document.body.replaceChildren();
    localStorage.clear();
  });
  const start: AreaRecord = { name: 'Fläche 2', widthMm: 297, depthMm: 210, templateId: null, x: 0, y: 0 };
  const buttonNamed = (text: string) =>
    [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;

  it('the pick dialog is skipped for one area', async () => {
    const only = { id: 'haupt', name: 'A4', widthMm: 297, depthMm: 210, x: 0, y: 0 };
    await expect(pickAreaDialog([only], 'Welche?', 'mm')).resolves.toBe(only);
    await expect(pickAreaDialog([], 'Welche?', 'mm')).resolves.toBeNull();
    expect(document.querySelector('.overlay')).toBeNull();
  });

  it('a default name is replaced by the template name, a typed one survives', async () => {
    const pending = areaDialog({ title: 'T', okLabel: 'OK', unit: 'mm', movable: true, start });
    const template = document.querySelector<HTMLButtonElement>('.area-templates button')!;
    const templateName = template.textContent!;
    template.click();
    expect(document.querySelector<HTMLInputElement>('.form-section input')!.value).toBe(templateName);
    const name = document.querySelector<HTMLInputElement>('.form-section input')!;
    name.value = 'Meine Platte';
    name.dispatchEvent(new Event('input'));
    document.querySelectorAll<HTMLButtonElement>('.area-templates button')[1].click();
    buttonNamed('OK').click();
    const result = await pending;
    expect(result?.name).toBe('Meine Platte');
    expect(result?.templateId).not.toBeNull();
  });

  it('a width below 0.1 mm shows the minimum message and OK does nothing', async () => {
    let settled = false;
    const pending = areaDialog({ title: 'T', okLabel: 'OK', unit: 'mm', movable: false, start }).then((r) => {
      settled = true;
      return r;
    });
    expect(document.body.textContent).toContain('Die erste Arbeitsfläche liegt immer am Nullpunkt.');
    const width = document.querySelectorAll<HTMLInputElement>('.form-section input')[1];
    width.focus();
    width.value = '0,05';
    buttonNamed('OK').click();
    await Promise.resolve();
    expect(settled).toBe(false);
    expect(document.querySelector('.field-error')!.textContent).toBe('mindestens 0,1');
    width.value = '120';
    width.dispatchEvent(new Event('change'));
    buttonNamed('OK').click();
    expect((await pending)?.widthMm).toBe(120);
  });
});
