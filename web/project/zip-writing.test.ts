import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync, type ZipOptions } from 'fflate';
import { describe, expect, it } from 'vitest';
import { packData, writeArchive } from './zip-writing';

const encoder = new TextEncoder();

/** Text long and repetitive enough that deflate finds matches across the pieces it is cut into. */
const longText = Array.from({ length: 4000 }, (_, i) => `{"id":"e-${i}","curve":{"type":"line","a":[${i / 3},0],"b":[${i},7]}}`).join(',\n');

const cases: [string, [name: string, pieces: string[], level: 0 | 6][]][] = [
  ['no entries', []],
  ['one empty entry', [['leer.txt', [''], 6]]],
  [
    'text in pieces, a stored picture last and names that are not ASCII',
    [
      ['projekt.json', ['{"name":"Schrank"}'], 6],
      ['cad/zeichnung.json', [longText.slice(0, 70_001), longText.slice(70_001, 150_000), longText.slice(150_000)], 6],
      ['cad/bilder/Fräsbild „groß“.png', ['\x89PNG\r\n\x1a\n', 'x'.repeat(300)], 0],
      ['gcode/Teil_1.nc', ['G0 X0\n'], 6],
    ],
  ],
];

describe('an archive written from entries packed one by one', () => {
  const mtime = new Date(2026, 4, 1, 8, 30, 17).getTime();

  it.each(cases)('has the bytes zipSync writes for the same entries: %s', (_, entries) => {
    const packed = entries.map(([name, pieces, level]) => [name, packData(pieces.map((p) => encoder.encode(p)), level)] as const);
    const files: Record<string, [Uint8Array, ZipOptions]> = Object.create(null);
    for (const [name, pieces, level] of entries) files[name] = [encoder.encode(pieces.join('')), { level, mtime }];
    expect(Buffer.compare(writeArchive(packed, mtime), zipSync(files))).toBe(0);
  });

  it('is an archive that unzip tests as sound', () => {
    const [, entries] = cases[2];
    const zip = writeArchive(
      entries.map(([name, pieces, level]) => [name, packData(pieces.map((p) => encoder.encode(p)), level)] as const),
      mtime,
    );
    const file = join(mkdtempSync(join(tmpdir(), 'zip-writing-')), 'probe.zip');
    writeFileSync(file, zip);
    const report = execFileSync('unzip', ['-t', file], { encoding: 'utf8' });
    expect(report).toContain('No errors detected');
    expect(report).toContain('cad/zeichnung.json');
  });
});
