// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DrawingDocument } from '../document/drawing-document';
import { xyPlane } from '../geometry/plane';
import type { Curve2D } from '../geometry/curve';
import { formatLength } from '../geometry/length';
import { LayersPanel, layerObjectCount, lengthPendingText, selectionFacts } from './layers-panel';

const host = () => ({ workArea: () => ({ widthMm: 300, depthMm: 200 }), insertImage: vi.fn(), editGuide: vi.fn() });

function setup() {
  const doc = new DrawingDocument();
  const h = host();
  const panel = new LayersPanel(doc, 'mm', h);
  doc.onChange(() => panel.render());
  document.body.replaceChildren(panel.root);
  return { doc, panel, host: h };
}
const rows = (panel: LayersPanel) => [...panel.list.querySelectorAll<HTMLElement>('.layer')];
const names = (panel: LayersPanel) => rows(panel).map((r) => r.querySelector('.layer-name, .layer-rename')?.textContent);
const menuLabels = () => [...document.querySelectorAll('.menu .menu-label')].map((e) => e.textContent);
const menuItem = (label: string) =>
  [...document.querySelectorAll<HTMLElement>('.menu .menu-item')].find((e) => e.querySelector('.menu-label')?.textContent === label);
const button = (row: HTMLElement, cls: string) => row.querySelector<HTMLButtonElement>(`.${cls}`)!;
const line = (doc: DrawingDocument, layerId?: string) =>
  doc.addEntities([{ curve: { type: 'line', a: [0, 0], b: [0, 10] }, plane: xyPlane, layerId }])[0];

// Menus and dialogs left open by a test close with Escape, so they do not take the next test's keys.
afterEach(() => {
  for (let i = 0; i < 4; i++) window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  document.body.replaceChildren();
});

describe('LayersPanel list', () => {
  it('asked after every event of a step, renders once after the step, as the drawing is then', async () => {
    const doc = new DrawingDocument();
    const panel = new LayersPanel(doc, 'mm', host());
    doc.onChange(() => panel.requestRender());
    const render = vi.spyOn(panel, 'render');
    doc.transact('Import', () => {
      for (const name of ['A', 'B', 'C']) {
        const id = doc.addLayer(name).id;
        line(doc, id);
      }
      doc.selectAll();
    });
    expect(render).not.toHaveBeenCalled();
    await Promise.resolve();
    expect(render).toHaveBeenCalledTimes(1);
    expect(names(panel)).toEqual(['C', 'B', 'A', doc.state.layers[0].name]);
    expect(rows(panel).map((r) => r.querySelector('.layer-count')?.textContent)).toEqual(['1', '1', '1', '0']);
  });


  it('shows the last layer on top and leaves out the moves that leave the list', () => {
    const { doc, panel } = setup();
    doc.addLayer('Oben');
    expect(names(panel)).toEqual(['Oben', doc.state.layers[0].name]);
    button(rows(panel)[0], 'layer-more').click();
    expect(menuLabels()).not.toContain('Nach oben');
    expect(menuLabels()).toContain('Nach unten');
    menuItem('Nach unten')!.click();
    expect(names(panel)[1]).toBe('Oben');
    button(rows(panel)[1], 'layer-more').click();
    expect(menuLabels()).toContain('Nach oben');
    expect(menuLabels()).not.toContain('Nach unten');
  });

  it('toggles visibility and lock with their names, and shows a refusal as error toast', () => {
    const { doc, panel } = setup();
    const other = doc.addLayer('Zwei');
    doc.setCurrentLayer(doc.state.layers[0].id);
    const row = rows(panel)[0];
    expect(button(row, 'layer-toggle').getAttribute('aria-label')).toBe('Zwei ausblenden');
    button(row, 'layer-toggle').click();
    expect(doc.layer(other.id)?.visible).toBe(false);
    const hidden = rows(panel)[0].querySelectorAll<HTMLButtonElement>('.layer-toggle');
    expect([hidden[0].getAttribute('aria-label'), hidden[0].classList.contains('off'), hidden[1].getAttribute('aria-label')]).toEqual([
      'Zwei einblenden',
      true,
      'Zwei sperren',
    ]);
    // The current layer cannot be hidden: the document refuses and the panel says so.
    button(rows(panel)[1], 'layer-toggle').click();
    expect(document.querySelector('.toast')?.textContent).toContain('aktuelle Ebene kann nicht');
    expect(doc.currentLayer.visible).toBe(true);
  });

  it('renames with Enter, keeps the name for blanks and on Escape, and keeps keys from the workspace', () => {
    const { doc, panel } = setup();
    const id = doc.state.layers[0].id;
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    for (const [text, key, expected] of [
      ['  Kontur ', 'Enter', 'Kontur'],
      ['   ', 'Enter', 'Kontur'],
      ['Anders', 'Escape', 'Kontur'],
    ] as const) {
      button(rows(panel)[0], 'layer-name').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
      const field = panel.list.querySelector<HTMLInputElement>('.layer-rename')!;
      expect(field.getAttribute('aria-label')).toBe('Ebenenname');
      field.value = text;
      field.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
      expect(doc.layer(id)?.name).toBe(expected);
      expect(panel.renaming).toBeNull();
    }
    document.removeEventListener('keydown', outside);
    expect(outside).not.toHaveBeenCalled();
    expect(doc.undoLabels.filter((l) => l === 'Ebene ändern')).toHaveLength(1);
  });

  it('deletes an empty layer at once and asks before deleting objects', async () => {
    const { doc, panel } = setup();
    const empty = doc.addLayer('Leer');
    button(rows(panel)[0], 'layer-more').click();
    menuItem('Ebene löschen …')!.click();
    await Promise.resolve();
    expect(doc.layer(empty.id)).toBeUndefined();

    const full = doc.addLayer('Voll');
    doc.addBodies([{ kind: 'box', layerId: full.id } as never]);
    button(rows(panel)[0], 'layer-more').click();
    menuItem('Ebene löschen …')!.click();
    await Promise.resolve();
    expect(document.body.textContent).toContain('Ebene „Voll“ löschen?');
    expect(document.body.textContent).toContain('Auf der Ebene liegt 1 Objekt – die werden mitgelöscht.');
    const yes = [...document.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Ja, löschen')!;
    expect(yes.className).toContain('btn-danger');
    yes.click();
    await vi.waitFor(() => expect(doc.layer(full.id)).toBeUndefined());
  });

  it('adds a perspective layer named for its points, with the default vanishing points of the area', () => {
    const { doc, panel } = setup();
    const add = panel.list.querySelector<HTMLButtonElement>('[aria-label="Neue Ebene"]')!;
    add.click();
    expect(menuLabels()).toEqual(['Neue Ebene', '1 Fluchtpunkt', '2 Fluchtpunkte', '3 Fluchtpunkte']);
    menuItem('2 Fluchtpunkte')!.click();
    const layer = doc.currentLayer;
    expect(layer.name).toBe('2-Punkt-Perspektive');
    expect(layer.guide?.vps).toEqual([
      [24, 120],
      [276, 120],
    ]);
    const guide = button(rows(panel)[0], 'layer-guide');
    expect(guide.getAttribute('aria-label')).toBe('Fluchtpunkte von 2-Punkt-Perspektive ausblenden');
    guide.click();
    expect(doc.currentLayer.guide?.visible).toBe(false);
    expect(doc.undoLabel).toBe('Fluchtpunkte ausblenden');
  });

  it('shows the opacity button only below 100 % and a slider drag is one step', () => {
    const { doc, panel } = setup();
    expect(panel.list.querySelector('.layer-opacity')).toBeNull();
    const before = doc.undoLabels.length;
    button(rows(panel)[0], 'layer-more').click();
    const slider = document.querySelector<HTMLInputElement>('.menu input[type=range]')!;
    for (const v of ['80', '60', '40']) {
      slider.value = v;
      slider.dispatchEvent(new Event('input'));
    }
    slider.dispatchEvent(new Event('change'));
    expect(doc.undoLabels.length).toBe(before + 1);
    expect(panel.list.querySelector('.layer-opacity')?.textContent).toBe('40 %');
  });
});

describe('LayersPanel actions and properties', () => {
  it('moves the selection to the current layer in one step, or asks for a selection first', () => {
    const { doc, panel } = setup();
    const first = doc.state.layers[0].id;
    const e = line(doc, first);
    doc.addLayer('Ziel');
    const move = [...panel.root.querySelectorAll<HTMLButtonElement>('.layer-actions button')][0];
    move.click();
    expect(document.querySelector('.toast')?.textContent).toBe('Erst Objekte wählen.');
    doc.select([e.id]);
    move.click();
    expect(doc.entity(e.id)?.layerId).toBe(doc.currentLayer.id);
    expect(doc.undoLabel).toBe('Ebene wechseln');
  });

  it('lists the facts of one line, of several entities, and of nothing', () => {
    const { doc, panel } = setup();
    const facts = () => [...panel.props.querySelectorAll('dt, dd')].map((e) => e.textContent);
    expect(panel.props.textContent).toBe('Nichts gewählt.');
    const a = line(doc);
    doc.select([a.id]);
    expect(facts()).toEqual(['Typ', 'Linie', 'Ebene', doc.currentLayer.name, 'Lage', 'Draufsicht (XY)', 'Länge', '10 mm', 'Winkel', '90°', 'Geschlossen', 'Nein']);
    const b = line(doc);
    doc.select([a.id, b.id]);
    expect(facts()).toEqual(['Gewählt', '2 Objekte', 'Gesamtlänge', '20 mm']);
  });
});

/** An outline as drawing programs write them: six cubic Béziers, each followed by a line. */
function outline(i: number): Curve2D {
  const segments: Curve2D[] = [];
  let x = i % 97;
  let y = i % 89;
  for (let k = 0; k < 6; k++) {
    const p: [number, number][] = [[x, y], [x + 3.5, y + 1 + k], [x + 6.25, y - 2], [x + 10, y + (k % 3)]];
    segments.push({ type: 'nurbs', degree: 3, points: p, knots: [0, 0, 0, 0, 1, 1, 1, 1] });
    [x, y] = p[3];
    segments.push({ type: 'line', a: [x, y], b: [x + 2.5, y + k - 2] });
    [x, y] = [x + 2.5, y + k - 2];
  }
  return { type: 'polycurve', segments } as Curve2D;
}

/** The outline's length apart from the code under test: its speed integrated by Gauss–Legendre on 512 pieces per Bézier. */
function outlineLength(c: Curve2D): number {
  const xs = [-0.906179845938664, -0.5384693101056831, 0, 0.5384693101056831, 0.906179845938664];
  const ws = [0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665, 0.2369268850561891];
  let sum = 0;
  for (const s of c.type === 'polycurve' ? c.segments : []) {
    if (s.type === 'line') sum += Math.hypot(s.b[0] - s.a[0], s.b[1] - s.a[1]);
    if (s.type !== 'nurbs') continue;
    const p = s.points;
    const speed = (t: number) => {
      const u = 1 - t;
      const d = [0, 1].map((j) => 3 * (u * u * (p[1][j] - p[0][j]) + 2 * u * t * (p[2][j] - p[1][j]) + t * t * (p[3][j] - p[2][j])));
      return Math.hypot(d[0], d[1]);
    };
    const n = 512;
    for (let i = 0; i < n; i++) for (let k = 0; k < 5; k++) sum += (ws[k] * speed((i + (xs[k] + 1) / 2) / n)) / (2 * n);
  }
  return sum;
}

describe('total length of a large selection', () => {
  it('is summed after the change that selected it, and a change meanwhile gets its own total', async () => {
    const { doc, panel } = setup();
    const total = () => panel.props.querySelectorAll('dd')[1]?.textContent;
    const curves = Array.from({ length: 1500 }, (_, i) => outline(i));
    const entities = doc.addEntities(curves.map((curve) => ({ curve, plane: xyPlane })));
    // Summed in the task of the change, these 9000 Béziers take far more than a frame.
    doc.selectAll();
    expect(total()).toBe(lengthPendingText);
    // Taken out before the sum is done: the total shown is that of the rest.
    doc.select([entities[7].id], 'toggle');
    expect(total()).toBe(lengthPendingText);
    const exact = curves.reduce((sum, c, i) => (i === 7 ? sum : sum + outlineLength(c)), 0);
    await vi.waitFor(() => expect(total()).not.toBe(lengthPendingText), { timeout: 30_000, interval: 20 });
    expect(total()).toBe(formatLength(exact, 'mm'));
    expect(panel.props.querySelectorAll('dd')[0].textContent).toBe('1499 Objekte');
    // The lengths are kept per curve: the whole selection again is summed at once.
    doc.selectAll();
    expect(total()).toBe(formatLength(exact + outlineLength(curves[7]), 'mm'));
  });
});

describe('counts and facts kept between changes', () => {
  it('show after every step what working them out afresh shows', () => {
    const doc = new DrawingDocument();
    const other = doc.addLayer('Zweite');
    const base = doc.state.layers[0];
    doc.setCurrentLayer(base.id);
    const lines = doc.addEntities(
      Array.from({ length: 12 }, (_, i) => ({ curve: { type: 'line', a: [0, i], b: [3 + i, i] } as const, plane: xyPlane, layerId: i % 3 === 0 ? other.id : base.id })),
    );
    // Afresh: the same drawing and ids in a new document, counted by walking the lists.
    const fresh = () => {
      const copy = new DrawingDocument(doc.state);
      copy.select([...doc.selection]);
      return copy;
    };
    const countOf = (layerId: string) => doc.state.entities.filter((e) => e.layerId === layerId).length + doc.state.bodies.filter((b) => b.layerId === layerId).length;
    const steps: [string, () => void][] = [
      ['everything selected', () => doc.selectAll()],
      ['one of them lengthened', () => doc.updateCurves(new Map([[lines[1].id, { type: 'line', a: [0, 0], b: [50, 0] }]]))],
      ['one taken out', () => doc.select([lines[2].id], 'toggle')],
      ['one removed', () => doc.removeEntities([lines[4].id])],
      ['one selected', () => doc.select([lines[5].id])],
      ['its layer renamed', () => doc.updateLayer(base.id, { name: 'Umbenannt' })],
      ['one more drawn', () => doc.addEntities([{ curve: { type: 'circle', center: [0, 0], radius: 2 }, plane: xyPlane }])],
      ['moved to the other layer', () => doc.moveToLayer([lines[5].id], other.id)],
      ['undone', () => doc.undo()],
      ['nothing selected', () => doc.clearSelection()],
    ];
    for (const [name, step] of steps) {
      step();
      for (const unit of ['mm', 'cm'] as const) expect(selectionFacts(doc, unit), `${name} (${unit})`).toEqual(selectionFacts(fresh(), unit));
      for (const l of doc.state.layers) expect(layerObjectCount(doc, l.id), `${name}: ${l.name}`).toBe(countOf(l.id));
    }
  });
});
