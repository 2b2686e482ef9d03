import { describe, expect, it } from 'vitest';
import { pdfText, writeDrawingPdf } from './drawing-pdf';
import { expectGolden } from './testing/golden';
import type { DrawingView, ProjectedViews } from './technical-drawing';
import { gatherDrawingViews, layoutDrawingSheet, nothingToDrawText, scaleText } from './technical-drawing';

/** A closed rectangle polyline as a flat list. */
const rect = (x0: number, y0: number, x1: number, y1: number) => [x0, y0, x1, y0, x1, y1, x0, y1, x0, y0];

/** The three views of a box of size a × b × c (x, y, z) at the origin. */
function boxViews(a: number, b: number, c: number): ProjectedViews {
  return {
    front: { visible: [rect(0, 0, a, c)], hidden: [], circles: [] },
    top: { visible: [rect(0, 0, a, b)], hidden: [], circles: [] },
    left: { visible: [rect(-b, 0, 0, c)], hidden: [], circles: [] },
  };
}

const text = (bytes: Uint8Array) => Array.from(bytes, (b) => String.fromCharCode(b)).join('');

describe('layoutDrawingSheet', () => {
  it('chooses paper and the largest standard scale that fits', () => {
    const cases: [ProjectedViews, string, number][] = [
      [boxViews(100, 50, 20), 'A4', 1],
      [boxViews(400, 300, 100), 'A4', 0.2],
      [boxViews(200, 150, 50), 'A3', 0.5],
      [{ top: { visible: [rect(0, 0, 10, 10)], hidden: [], circles: [] } }, 'A4', 10],
      [boxViews(1e7, 1e7, 1e7), 'A3', 0.001],
    ];
    for (const [projected, paper, scale] of cases) {
      const layout = layoutDrawingSheet(gatherDrawingViews(projected, []));
      expect([layout.paper, layout.scale]).toEqual([paper, scale]);
    }
    expect(scaleText(0.2)).toBe('1:5');
    expect(scaleText(10)).toBe('10:1');
    expect(scaleText(1)).toBe('1:1');
  });

  it('dimensions drawn arcs to their exact reach, not to their tessellation', () => {
    // An arc over the top of its circle: its highest point lies inside the sweep, between samples.
    const arc = { type: 'arc' as const, center: [0, 0] as [number, number], radius: 30, start: 0.3, sweep: 2.5 };
    const top = layoutDrawingSheet(gatherDrawingViews(null, [{ curve: arc, plane: { kind: 'xy', offset: 0 } }])).views[0].box!;
    expect(top.y1).toBe(30);
    expect(top.y0).toBeCloseTo(30 * Math.sin(0.3), 12);
    expect(top.x1 - top.x0).toBeCloseTo(30 * (Math.cos(0.3) - Math.cos(2.8)), 12);
  });

  it('places the views in first-angle projection', () => {
    const layout = layoutDrawingSheet(gatherDrawingViews(boxViews(100, 50, 20), []));
    const at = (k: string) => layout.views.find((v) => v.key === k) as DrawingView;
    // Front: box top-left at (42, 210 − 32); left view to its right; top view below.
    expect([at('front').ox, at('front').oy]).toEqual([42, 178 - 20]);
    expect([at('left').ox, at('left').oy]).toEqual([42 + 100 + 22 + 50, 178 - 20]);
    expect([at('top').ox, at('top').oy]).toEqual([42, 178 - 20 - 22 - 50]);
  });

  it('drops hidden edges that lie under visible ones and refuses an empty drawing', () => {
    const views = gatherDrawingViews(
      {
        front: {
          visible: [rect(0, 0, 10, 10)],
          hidden: [[0, 0, 10, 0], [5, 0, 5, 10]],
          circles: [],
        },
      },
      [],
    );
    const front = layoutDrawingSheet(views).views[0];
    expect(front.hidden).toEqual([[5, 0, 5, 10]]);
    expect(() => layoutDrawingSheet(gatherDrawingViews(null, []))).toThrow(nothingToDrawText);
    expect(() => layoutDrawingSheet(gatherDrawingViews({ top: { visible: [], hidden: [], circles: [] } }, []))).toThrow(
      nothingToDrawText,
    );
  });
});

describe('gatherDrawingViews', () => {
  it('adds curves to the view of their plane, the left view mirrored', () => {
    const views = gatherDrawingViews(null, [
      { curve: { type: 'circle', center: [5, 5], radius: 10 }, plane: { kind: 'xy', offset: 3 } },
      { curve: { type: 'line', a: [1, 0], b: [2, 4] }, plane: { kind: 'yz', offset: 0 } },
      {
        curve: { type: 'line', a: [0, 0], b: [1, 1] },
        plane: { kind: 'xy', offset: 0, xf: [0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0] },
      },
    ]);
    const [front, top, left] = views;
    expect(front.visible).toHaveLength(0);
    expect(top.circles).toEqual([[5, 5, 10]]);
    expect(left.visible).toEqual([[-1, 0, -2, 4]]);
  });
});

describe('writeDrawingPdf', () => {
  it('draws a box with a hole: dimensions, diameter, titles and the title block', () => {
    const projected: ProjectedViews = {
      front: { visible: [rect(0, 0, 100, 20)], hidden: [[40, 0, 40, 20], [60, 0, 60, 20]], circles: [] },
      top: { visible: [rect(0, 0, 100, 50)], hidden: [], circles: [[50, 25, 10]] },
      left: { visible: [rect(-50, 0, 0, 20)], hidden: [[-35, 0, -35, 20]], circles: [] },
    };
    const views = gatherDrawingViews(projected, []);
    const top = views[1];
    const withCircle = { ...top, visible: [...top.visible, Array.from({ length: 33 }, (_, i) => [50 + 10 * Math.cos((i * Math.PI) / 16), 25 + 10 * Math.sin((i * Math.PI) / 16)]).flat()] };
    const layout = layoutDrawingSheet([views[0], withCircle, views[2]]);
    const pdf = text(writeDrawingPdf(layout, { title: 'Größe – Teil (1)', date: new Date(2026, 0, 2) }));
    expectGolden('drawing.pdf', pdf);
    expect(pdf.startsWith('%PDF-1.4\n%Quarvel Zeichnung\n')).toBe(true);
    expect(pdf).toContain('(Gr\\366\\337e \\226 Teil \\(1\\)) Tj');
    expect(pdf).toContain('/Title (Gr\\366\\337e \\205 Teil \\(1\\))');
    expect(pdf).toContain('(\\330' + '20) Tj');
    for (const t of ['Vorderansicht', 'Draufsicht', 'Seitenansicht von links', 'Methode 1 \\(Europa\\)', 'A4 quer', '1:1', '02.01.2026', '100', '50', '20']) {
      expect(pdf).toContain(`(${t}) Tj`);
    }
    expect(pdf).toContain('(Ma\\337stab) Tj');
    expect(pdf).toContain('/Info 7 0 R');
    expect(pdf.match(/ d\n/g)?.length).toBeGreaterThan(3);
  });

  it('escapes PDF strings for WinAnsi', () => {
    const cases: [string, string][] = [
      ['a(b)c\\', '(a\\(b\\)c\\\\)'],
      ['Ø°·', '(\\330\\260\\267)'],
      ['€', '(?)'],
      ['\t', '(\\011)'],
    ];
    for (const [s, out] of cases) expect(pdfText(s)).toBe(out);
  });
});
