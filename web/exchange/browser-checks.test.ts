// The picture export and the 3DM library in a real browser (Debian's chromium, headless), with the
// page modules served by Vite's dev server on the loopback address: canvas encoding and the
// WebAssembly load exist only there.
import { describe, expect, it } from 'vitest';
import { chromiumPath, useBrowserPage } from './testing/browser-page';

// Debian's chromium comes with scripts/setup; without it these checks fail instead of passing unseen.
it('finds the browser the checks run in', () => {
  expect(chromiumPath, 'chromium fehlt: /usr/bin/chromium').toBeDefined();
});

describe('in the browser', () => {
  const run = useBrowserPage();

  it('renders PNG and JPEG pictures of the strokes', async () => {
    type Pixel = { size: number[]; rgba: number[] };
    const result = await run<{ pngHead: number[]; jpegHead: number[]; inside: Pixel; outside: Pixel; jpegOutside: Pixel }>(`
      const { renderSketchImage } = await import('/exchange/sketch-image.ts');
      const layer = { id: 'a', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' };
      const data = {
        strokes: [{ layer, color: '#ff0000', opacity: 1, outlines: [[[0, 0], [10, 0], [10, 10], [0, 10]]], layered: false }],
        lines: [],
        min: [-5, -5],
        max: [15, 15],
      };
      const pixel = async (bytes, type, x, y) => {
        const bitmap = await createImageBitmap(new Blob([bytes], { type }));
        const canvas = document.createElement('canvas');
        canvas.width = bitmap.width;
        canvas.height = bitmap.height;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(bitmap, 0, 0);
        return { size: [bitmap.width, bitmap.height], rgba: Array.from(ctx.getImageData(x, y, 1, 1).data) };
      };
      const png = await renderSketchImage(data, { dpi: 254, format: 'png', quality: 1, background: 'transparent' });
      const jpeg = await renderSketchImage(data, { dpi: 254, format: 'jpeg', quality: 0.9, background: 'transparent' });
      return {
        pngHead: Array.from(png.slice(0, 4)),
        jpegHead: Array.from(jpeg.slice(0, 2)),
        inside: await pixel(png, 'image/png', 100, 100),
        outside: await pixel(png, 'image/png', 20, 20),
        jpegOutside: await pixel(jpeg, 'image/jpeg', 20, 20),
      };
    `);
    expect(result.pngHead).toEqual([0x89, 0x50, 0x4e, 0x47]);
    expect(result.jpegHead).toEqual([0xff, 0xd8]);
    // 20 mm at 10 px/mm; the stroke fills (5…15, 5…15) px·10 with opaque red, the rest stays clear.
    expect(result.inside.size).toEqual([200, 200]);
    expect(result.inside.rgba).toEqual([255, 0, 0, 255]);
    expect(result.outside.rgba[3]).toBe(0);
    // A JPEG has no transparency: the background is white.
    for (const c of result.jpegOutside.rgba) expect(c).toBeGreaterThan(245);
  }, 30_000);

  it('loads rhino3dm on first use and writes and reads a 3DM with it', async () => {
    const result = await run<{ same: boolean; layers: unknown[]; curves: number; kind: string }>(`
      const loader = await import('/exchange/rhino3dm-loader.ts');
      const writer = await import('/exchange/rhino3dm-writer.ts');
      const reader = await import('/exchange/rhino3dm-reader.ts');
      const first = loader.loadRhino3dm();
      const same = loader.loadRhino3dm() === first;
      const rh = await first;
      const layers = [{ id: 'a', name: 'Kreise', color: '#ff6b5e', visible: true, locked: false, kind: 'cad' }];
      const bytes = writer.write3dm(rh, {
        layers,
        curves: [{ curve: { type: 'circle', center: [10, 20], radius: 5 }, plane: { kind: 'xy', offset: 0 }, layerId: 'a' }],
        meshes: [],
      });
      const back = reader.read3dm(rh, bytes);
      return { same, layers: back.layers, curves: back.curves.length, kind: back.curves[0]?.plane.kind };
    `);
    expect(result.same).toBe(true);
    expect(result.layers).toEqual([{ name: 'Kreise', color: '#ff6b5e', index: 0 }]);
    expect([result.curves, result.kind]).toEqual([1, 'xy']);
  }, 60_000);
});

describe('the SVG reader against the browser', () => {
  const run = useBrowserPage();

  it('puts shapes with unit lengths where the browser draws them', async () => {
    const { readFileSync } = await import('node:fs');
    const { join } = await import('node:path');
    const { readSvg } = await import('./svg-reader');
    const { curveBounds } = await import('../geometry/tessellate');
    const text = readFileSync(join(__dirname, 'testdata', 'units-on-shapes.svg'), 'utf8');
    // The browser lays the drawing out at 96 px per inch; its boxes in mm from the top left corner.
    const boxes = await run<number[][]>(`
      document.body.style.margin = '0';
      document.body.innerHTML = ${JSON.stringify(text.replace(/^<\?xml[^>]*>/, ''))};
      const root = document.querySelector('svg').getBoundingClientRect();
      const mm = 25.4 / 96;
      return [...document.querySelectorAll('svg > *')].map((el) => {
        const r = el.getBoundingClientRect();
        return [(r.left - root.left) * mm, (r.top - root.top) * mm, (r.right - root.left) * mm, (r.bottom - root.top) * mm];
      });
    `);
    const r = readSvg(text);
    expect(r.curves).toHaveLength(boxes.length);
    r.curves.forEach((curve, i) => {
      const { min, max } = curveBounds(curve);
      // Ours has Y upward from the bottom edge at 0; the drawing is 80 mm high.
      const ours = [min[0], 80 - max[1], max[0], 80 - min[1]];
      ours.forEach((v, k) => expect(Math.abs(v - boxes[i][k])).toBeLessThan(0.02));
    });
  }, 60_000);
});
