// Reading and writing speed of the exchange formats, in megabytes of file
// text per second. Baselines, measured in the same run: for readers, splitting
// the same text into lines and converting every line to a number (the least a
// text reader does); for writers, JSON.stringify of the same numbers (the least
// a text writer does). Ratios below 1 are slower than the baseline.
import { test } from 'vitest';
import { readDxf } from '../web/exchange/dxf-reader';
import { writeIges } from '../web/exchange/iges-writer';
import type { ExportMesh } from '../web/exchange/export-mesh';
import { writeObj } from '../web/exchange/obj-writer';
import { readSvg } from '../web/exchange/svg-reader';
import { readStl, writeStl } from '../web/kernel/stl';
import { bestMs } from './timing';

function dxfText(entities: number): string {
  const pairs: (string | number)[] = [0, 'SECTION', 2, 'HEADER', 9, '$INSUNITS', 70, 4, 0, 'ENDSEC', 0, 'SECTION', 2, 'ENTITIES'];
  for (let i = 0; i < entities; i++) {
    if (i % 3 === 0) pairs.push(0, 'LINE', 8, 'Wand', 10, i, 20, i * 0.5, 30, 0, 11, i + 3.25, 21, i * 0.5 + 1, 31, 0);
    else if (i % 3 === 1) pairs.push(0, 'ARC', 8, 'Bogen', 10, i, 20, 2, 30, 0, 40, 5.5, 50, 10, 51, 170);
    else pairs.push(0, 'LWPOLYLINE', 8, '0', 90, 4, 70, 1, 10, 0, 20, 0, 42, 0.4, 10, 10, 20, 0, 10, 10, 20, 10, 10, 0, 20, 10);
  }
  pairs.push(0, 'ENDSEC', 0, 'EOF');
  return pairs.join('\n') + '\n';
}

function svgText(shapes: number): string {
  const parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="500mm" height="500mm" viewBox="0 0 1000 1000">'];
  for (let i = 0; i < shapes; i++) {
    parts.push(`<g transform="translate(${i % 100} ${i / 100})"><path d="M0 0 C10 20 30 20 40 0 S70 -20 80 0 L80 30 A15 15 0 0 1 50 30 Z"/><rect x="1" y="2" width="30" height="12" rx="3"/></g>`);
  }
  parts.push('</svg>');
  return parts.join('\n');
}

function baselineRead(text: string): number {
  let sum = 0;
  for (const line of text.split(/\r\n|\r|\n/)) {
    const v = Number(line.trim());
    if (Number.isFinite(v)) sum += v;
  }
  return sum;
}

test('exchange formats against the baselines', () => {
  const rows: string[] = [];
  const mb = (chars: number, ms: number) => chars / 1e6 / (ms / 1000);

  const dxf = dxfText(60_000);
  const dxfBase = mb(dxf.length, bestMs(() => baselineRead(dxf), 5, 2));
  const dxfRead = mb(dxf.length, bestMs(() => readDxf(dxf), 5, 2));
  rows.push(`readDxf      ${dxfRead.toFixed(1)} MB/s  baseline ${dxfBase.toFixed(1)} MB/s  ratio ${(dxfRead / dxfBase).toFixed(2)}`);

  const svg = svgText(10_000);
  const svgBase = mb(svg.length, bestMs(() => baselineRead(svg.replace(/[^\d.\n-]+/g, '\n')), 5, 2));
  const svgRead = mb(svg.length, bestMs(() => readSvg(svg), 5, 2));
  rows.push(`readSvg      ${svgRead.toFixed(1)} MB/s  baseline ${svgBase.toFixed(1)} MB/s  ratio ${(svgRead / svgBase).toFixed(2)}`);

  const n = 200_000;
  const positions = new Float32Array(3 * n).map((_, i) => Math.sin(i) * 100);
  const indices = new Uint32Array(3 * n).map((_, i) => (i * 7) % n);
  const mesh: ExportMesh = { positions, indices, name: 'Teil', body: { id: 'b', layerId: 'l', name: 'Teil', kind: 'mesh' } };
  let objLength = 0;
  const objMs = bestMs(() => {
    objLength = writeObj([mesh]).length;
  }, 5, 2);
  const jsonMs = bestMs(() => JSON.stringify([Array.from(positions), Array.from(indices)]), 5, 2);
  rows.push(`writeObj     ${mb(objLength, objMs).toFixed(1)} MB/s  ratio to JSON ${(jsonMs / objMs).toFixed(2)}`);

  const poles: number[] = [];
  for (let i = 0; i < 30 * 30; i++) poles.push(i % 30, Math.floor(i / 30), Math.sin(i) * 3);
  const knots = [0, 0, 0, 0, ...Array.from({ length: 26 }, (_, i) => i + 1), 27, 27, 27, 27];
  const face = {
    surface: { degreeU: 3, degreeV: 3, knotsU: knots, knotsV: knots, nu: 30, nv: 30, poles },
    loops: [[{ degree: 1, knots: [0, 0, 1, 1], poles: [0, 0, 0, 29, 0, 0] }]],
  };
  const faces = Array.from({ length: 40 }, () => face);
  let igesLength = 0;
  const igesMs = bestMs(() => {
    igesLength = writeIges({ faces, curves: [], fileName: 'bench', date: new Date(2026, 0, 1) }).length;
  }, 5, 2);
  const igesJsonMs = bestMs(() => JSON.stringify(faces), 5, 2);
  rows.push(`writeIges    ${mb(igesLength, igesMs).toFixed(1)} MB/s  ratio to JSON ${(igesJsonMs / igesMs).toFixed(2)}`);

  console.log(rows.join('\n'));
});

/** Milliseconds for inputs 10x apart, and the growth per tenfold size (10 = linear). */
function growth(name: string, make: (size: number) => string | Uint8Array, read: (input: never) => unknown, sizes: number[]): string {
  const times = sizes.map((size) => {
    const input = make(size);
    return bestMs(() => read(input as never), 5, 2);
  });
  const steps = times.slice(1).map((t, i) => (t / times[i]).toFixed(1));
  return `${name.padEnd(28)} ${times.map((t) => `${t.toFixed(1)} ms`).join(' / ')}  growth per 10x: ${steps.join(', ')}`;
}

test('readers grow linearly with their input (sizes 10x apart; 10 = linear)', () => {
  const rows: string[] = [];
  rows.push(growth('readDxf entities', dxfText, readDxf, [2_000, 20_000, 200_000]));
  rows.push(growth('readSvg shapes', svgText, readSvg, [300, 3_000, 30_000]));
  const nested = (depth: number) =>
    `<svg viewBox="0 0 10 10" width="10mm">${'<g>'.repeat(depth)}${'</x>'.repeat(depth)}<circle r="1"/>${'</g>'.repeat(depth)}</svg>`;
  rows.push(growth('readSvg nesting, stray ends', nested, readSvg, [2_000, 20_000, 200_000]));
  const stl = (triangles: number) => {
    const positions = new Float32Array(9 * triangles).map((_, i) => (i % 9) + Math.floor(i / 9));
    return writeStl([{ positions, indices: new Uint32Array(3 * triangles).map((_, i) => i) }]);
  };
  rows.push(growth('readStl triangles', stl, readStl, [2_000, 20_000, 200_000]));
  console.log(rows.join('\n'));
});
