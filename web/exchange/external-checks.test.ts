// Checks of written files by independent Debian tools, run where the tools are installed.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { writeSketchPdf } from './sketch-pdf';

function hasTool(name: string): boolean {
  try {
    execFileSync('which', [name], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

const dir = mkdtempSync(join(tmpdir(), 'quarvel-exchange-'));

describe.skipIf(!hasTool('qpdf'))('PDF files pass qpdf --check', () => {
  it('the sketch PDF', () => {
    const layer = { id: 'a', name: 'Ebene 1', color: '#ffffff', visible: true, locked: false, kind: 'cad' as const };
    const pdf = writeSketchPdf(
      {
        strokes: [{ layer, color: '#ff0000', opacity: 0.5, outlines: [[[0, 0], [10, 0], [5, 5]]], layered: true }],
        lines: [{ layer, color: '#000000', pts: [[0, 0], [10, 10]] }],
        min: [-5, -5],
        max: [15, 15],
      },
      'white',
    );
    const path = join(dir, 'sketch.pdf');
    writeFileSync(path, pdf, 'latin1');
    expect(execFileSync('qpdf', ['--check', path], { encoding: 'utf8' })).toContain('No syntax or stream encoding errors');
  });
});

describe.skipIf(!hasTool('occt-draw-7.6'))('IGES files are read back by Open CASCADE', () => {
  it('a plate with a hole from the kernel and a free circle', async () => {
    const { readFileSync } = await import('node:fs');
    const { writeIges } = await import('./iges-writer');
    const faces = JSON.parse(readFileSync(join(__dirname, 'testdata', 'plate-with-hole.faces.json'), 'utf8'));
    const igs = writeIges({
      faces,
      curves: [{ curve: { type: 'circle', center: [20, 0], radius: 4 }, plane: { kind: 'xy', offset: 0 } }],
      fileName: 'Platte.igs',
    });
    const path = join(dir, 'plate.igs');
    writeFileSync(path, igs, 'latin1');
    const script = join(dir, 'read.tcl');
    writeFileSync(
      script,
      [
        'pload MODELING DATAEXCHANGE',
        `igesbrep ${path} plate *`,
        'puts "FACES [llength [explode plate f]]"',
        'puts "EDGES [llength [explode plate e]]"',
        'puts "CHECK [checkshape plate]"',
        'puts "AREA [sprops plate]"',
        'exit',
      ].join('\n'),
    );
    const out = execFileSync('occt-draw-7.6', ['-b', '-f', script], { encoding: 'utf8', timeout: 60_000 });
    expect(out).toContain('FACES 7');
    expect(out).toContain('This shape seems to be valid');
    // The trimmed faces enclose the plate's true surface: 2 (50 + 20 + 10) − 2π·1.5² + 2π·1.5·2.
    const area = Number(/Mass :\s*([\d.]+)/.exec(out)?.[1]);
    expect(area).toBeCloseTo(160 - 2 * Math.PI * 2.25 + 6 * Math.PI, 1);
  }, 60_000);
});

describe.skipIf(!hasTool('qpdf') || !hasTool('pdftotext') || !hasTool('pdfinfo'))('the technical drawing PDF', () => {
  it('passes qpdf and reads back its texts and title in German', async () => {
    const { writeDrawingPdf } = await import('./drawing-pdf');
    const { gatherDrawingViews, layoutDrawingSheet } = await import('./technical-drawing');
    const layout = layoutDrawingSheet(
      gatherDrawingViews(null, [{ curve: { type: 'circle', center: [0, 0], radius: 10 }, plane: { kind: 'xy', offset: 0 } }]),
    );
    const path = join(dir, 'drawing.pdf');
    writeFileSync(path, writeDrawingPdf(layout, { title: 'Größe – Teil', date: new Date(2026, 4, 6) }));
    expect(execFileSync('qpdf', ['--check', path], { encoding: 'utf8' })).toContain('No syntax or stream encoding errors');
    const words = execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' });
    for (const t of ['Größe – Teil', 'Ø20', 'Draufsicht', 'Maßstab', '06.05.2026', '20']) expect(words).toContain(t);
    expect(execFileSync('pdfinfo', [path], { encoding: 'utf8' })).toMatch(/Title:\s+Größe – Teil\n/);
  });
});

describe.skipIf(!hasTool('assimp'))('mesh files are read by assimp', () => {
  it('OBJ and 3MF of two bodies', async () => {
    const { writeObj } = await import('./obj-writer');
    const { write3mf } = await import('./threemf-writer');
    const body = { id: 'b', layerId: 'l', name: 'x', kind: 'mesh' as const };
    const positions = new Float32Array(24);
    for (let i = 0; i < 8; i++) positions.set([(i & 1) * 10, ((i >> 1) & 1) * 10, ((i >> 2) & 1) * 10], 3 * i);
    const faces = [[0, 2, 1], [1, 2, 3], [4, 5, 6], [5, 7, 6], [0, 1, 4], [1, 5, 4], [2, 6, 3], [3, 6, 7], [0, 4, 2], [2, 4, 6], [1, 3, 5], [3, 7, 5]];
    const cube = { positions, indices: new Uint32Array(faces.flat()), name: 'Würfel A&B', body };
    const triangle = { positions: new Float32Array([20, 0, 0, 30, 0, 0, 20, 5, 2]), indices: new Uint32Array([0, 1, 2]), name: 'Keil', body };
    const info = (name: string, bytes: Uint8Array | string) => {
      const path = join(dir, name);
      writeFileSync(path, bytes);
      return execFileSync('assimp', ['info', path], { encoding: 'utf8' });
    };
    for (const out of [info('two.obj', writeObj([cube, triangle])), info('two.3mf', write3mf([cube, triangle]))]) {
      expect(out).toMatch(/Meshes:\s+2\n/);
      expect(out).toMatch(/Vertices:\s+11\n/);
      expect(out).toMatch(/Faces:\s+13\n/);
      expect(out).toMatch(/Maximum point\s+\(30\.0+ 10\.0+ 10\.0+\)/);
    }
  });
});
