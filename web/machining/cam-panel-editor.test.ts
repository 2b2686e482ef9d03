// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CamJob, CamOperation, OperationKind } from './cam-job';
import { defaultCamJob, newOperation } from './cam-job';
import { editDialog } from './cam-panel-editor';
import { openStockDialog } from './cam-panel-stock';
import { loadToolLibrary, saveToolLibrary } from './tool-library';
import type { Tool } from './tools';
import { makeTool } from './tools';

const mill: Tool = {
  ...makeTool('endmill', 'em', 1),
  cutting: [
    { material: 'softwood', rpm: 16000, feed: 2000, plungeFeed: 500, stepdown: 5 },
    { material: 'hardwood', rpm: 18000, feed: 1200, plungeFeed: 300, stepdown: 3, stepover: 2.5 },
  ],
};
const bare: Tool = makeTool('endmill', 'bare', 2);

const labels = () => [...document.querySelectorAll('.modal .field-label')].map((l) => l.textContent);
const sections = () => [...document.querySelectorAll('.modal .form-title')].map((l) => l.textContent);
const input = (label: string) => {
  const field = [...document.querySelectorAll('.modal .field')].find((f) => f.querySelector('.field-label')?.textContent === label);
  const el = field?.querySelector('input, select') as HTMLInputElement | null;
  if (!el) throw new Error(`no field ${label}`);
  return el;
};
const button = (text: string) => {
  const b = [...document.querySelectorAll('.modal button')].find((x) => x.textContent?.trim() === text) as HTMLButtonElement | undefined;
  if (!b) throw new Error(`no button ${text}`);
  return b;
};

function open(kind: OperationKind, job: CamJob = defaultCamJob(), tool: Tool = bare): { op: CamOperation; done: Promise<boolean>; job: CamJob } {
  const op = { ...newOperation(kind, tool, job.stock, 'op', 0), targets: ['a', 'b'] };
  const done = editDialog(op, true, { job, tool: (id) => job.tools.find((t) => t.id === id) ?? loadToolLibrary().find((t) => t.id === id) });
  return { op, done, job };
}

beforeEach(() => {
  localStorage.clear();
  saveToolLibrary([bare, mill]);
});

afterEach(() => {
  document.body.innerHTML = '';
});

describe('operation editor', () => {
  it.each([
    ['contour', ['Bearbeitung', 'Werkzeug', 'Tiefe', 'Fräsen', 'Haltestege', 'Schnittwerte'], ['Seite', 'Tiefe', 'Starttiefe', 'Aufmaß', 'Eintauchen', 'Anzahl']],
    ['drill', ['Bearbeitung', 'Werkzeug', 'Tiefe', 'Fräsen', 'Schnittwerte'], ['Helix-Winkel', 'Aufmaß']],
    ['engrave', ['Bearbeitung', 'Werkzeug', 'Tiefe', 'Fräsen', 'Schnittwerte'], ['Eintauchen']],
    ['pocket', ['Bearbeitung', 'Werkzeug', 'Tiefe', 'Fräsen', 'Schnittwerte'], ['Seitliche Zustellung', 'Rampenwinkel', 'Aufmaß']],
    ['finish3d', ['Bearbeitung', 'Werkzeug', 'Tiefe', 'Schnittwerte'], ['Größte Tiefe', 'Seitliche Zustellung', 'Bahnrichtung']],
  ] as const)('shows the sections and fields of a %s', (kind, expectedSections, someFields) => {
    open(kind);
    expect(sections()).toEqual(expectedSections);
    for (const f of someFields) expect(labels()).toContain(f);
    if (kind === 'engrave' || kind === 'finish3d') expect(labels()).not.toContain('Aufmaß');
    if (kind === 'drill') expect(labels()).not.toContain('Eintauchen');
    expect(document.querySelector('.modal-head h2')?.textContent).toMatch(/ – neu$/);
  });

  it('applies a chosen tool with its cutting values for the stock material', async () => {
    const { op, done } = open('pocket');
    expect(document.querySelector('.modal')?.textContent).toContain('Für diesen Fräser sind noch keine Schnittwerte eingetragen');
    const select = input('Fräser') as unknown as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual([
      'T1 · Schaftfräser 6 mm (Schaftfräser Ø 6)',
      'T2 · Schaftfräser 6 mm (Schaftfräser Ø 6)',
    ]);
    expect(select.value).toBe('bare');
    select.value = 'em';
    select.dispatchEvent(new Event('change'));
    expect(input('Drehzahl').value).toBe('18000');
    button('Übernehmen').click();
    expect(await done).toBe(true);
    expect([op.toolId, op.rpm, op.feed, op.plungeFeed, op.stepdown, op.stepover]).toEqual(['em', 18000, 1200, 300, 3, 2.5]);
  });

  it('commits the value still typed in the focused field on "Übernehmen", and cancelling changes nothing', async () => {
    const first = open('contour');
    const depth = input('Tiefe');
    depth.focus();
    depth.value = '7,5';
    button('Übernehmen').click();
    expect(await first.done).toBe(true);
    expect(first.op.depth).toBe(7.5);

    const second = open('contour');
    const name = input('Name');
    name.value = 'Anders';
    name.dispatchEvent(new Event('input'));
    button('Abbrechen').click();
    expect(await second.done).toBe(false);
    expect(second.op.name).toBe('Kontur 1');
  });

  it('hides the tab fields for a contour on the line and lists the problems beside the fields', () => {
    open('contour');
    expect(document.querySelector('.cam-problems')?.textContent).toContain('Drehzahl fehlt');
    button('auf der Linie').click();
    expect(sections()).not.toContain('Haltestege');
    const rpm = input('Drehzahl');
    rpm.value = '12000';
    rpm.dispatchEvent(new Event('change'));
    expect(document.querySelector('.cam-problems')?.textContent).not.toContain('Drehzahl fehlt');
  });

  it('sets the depth through the material with "durch"', async () => {
    const { op, done } = open('contour');
    button('durch').click();
    button('Übernehmen').click();
    await done;
    expect(op.depth).toBeCloseTo(18.2);
  });
});

describe('stock and machine dialog', () => {
  it('changes the job directly and reports the close once', () => {
    const job = defaultCamJob();
    let closed = 0;
    openStockDialog(job, () => closed++);
    const thickness = input('Materialdicke');
    thickness.value = '12';
    thickness.dispatchEvent(new Event('change'));
    button('Unterseite').click();
    const lines = [...document.querySelectorAll('.modal label.check')].find((l) => l.textContent === 'Satznummern (N10, N20 …)');
    const box = lines?.querySelector('input') as HTMLInputElement;
    box.checked = false;
    box.dispatchEvent(new Event('change'));
    button('Fertig').click();
    expect(job.stock).toEqual({ thickness: 12, material: 'hardwood', zZero: 'bottom' });
    expect(job.machine.lineNumbers).toBe(false);
    expect(closed).toBe(1);
  });
});
