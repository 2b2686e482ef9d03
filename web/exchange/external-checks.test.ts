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
