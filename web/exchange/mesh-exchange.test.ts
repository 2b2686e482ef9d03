import { strFromU8, unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import type { Body } from '../document/body';
import type { ExportMesh } from './export-mesh';
import { expectGolden } from './testing/golden';
import { writeObj } from './obj-writer';
import { write3mf } from './threemf-writer';

const body: Body = { id: 'b', layerId: 'l', name: 'x', kind: 'mesh' };

/** A unit cube: 8 vertices, 12 triangles. */
function cube(name: string, offset = 0): ExportMesh {
  const positions = new Float32Array(24);
  for (let i = 0; i < 8; i++) positions.set([(i & 1) + offset, (i >> 1) & 1, (i >> 2) & 1], 3 * i);
  const faces = [
    [0, 2, 1], [1, 2, 3], [4, 5, 6], [5, 7, 6], [0, 1, 4], [1, 5, 4],
    [2, 6, 3], [3, 6, 7], [0, 4, 2], [2, 4, 6], [1, 3, 5], [3, 7, 5],
  ];
  return { positions, indices: new Uint32Array(faces.flat()), name, body };
}

function quad(name: string): ExportMesh {
  return {
    positions: new Float32Array([0, 0, 0, 0.1, 0, 0, 0.1, 0.2, 0, 0, 0.2, -1.5]),
    indices: new Uint32Array([0, 1, 2, 0, 2, 3]),
    name,
    body,
  };
}

describe('writeObj', () => {
  it('numbers vertices across the whole file and names objects without blanks', () => {
    const text = writeObj([cube('Teil A'), quad('  ')]);
    expectGolden('two-meshes.obj', text);
    const lines = text.split('\n');
    expect(lines[0]).toBe('# Quarvel – OBJ-Export, Einheit mm');
    expect(lines.filter((l) => l.startsWith('o '))).toEqual(['o Teil_A', 'o Koerper']);
    const faces = lines.filter((l) => l.startsWith('f ')).map((l) => l.slice(2).split(' ').map(Number));
    expect(Math.min(...faces.slice(0, 12).flat())).toBe(1);
    expect(Math.max(...faces.slice(0, 12).flat())).toBe(8);
    expect(faces.slice(12)).toEqual([[9, 10, 11], [9, 11, 12]]);
    expect(lines).toContain('v 0 0.2 -1.5');
    expect(text.endsWith('\n')).toBe(true);
  });
});

describe('write3mf', () => {
  it('packs one object per mesh with a build item each and escaped names', () => {
    const zip = write3mf([cube('A&B')], { date: new Date(2026, 0, 2) });
    const files = unzipSync(zip);
    expect(Object.keys(files).sort()).toEqual(['3D/3dmodel.model', '[Content_Types].xml', '_rels/.rels']);
    const model = strFromU8(files['3D/3dmodel.model']);
    expectGolden('cube.model', model);
    expect(model.match(/<object /g)).toHaveLength(1);
    expect(model.match(/<vertex /g)).toHaveLength(8);
    expect(model.match(/<triangle /g)).toHaveLength(12);
    expect(model).toContain('name="A&amp;B"');
    expect(model).toContain('<item objectid="1"/>');
    expect(model).toContain('<triangle v1="0" v2="2" v3="1"/>');
    expect(strFromU8(files['_rels/.rels'])).toContain('Target="/3D/3dmodel.model" Id="rel0"');
    expect(strFromU8(files['[Content_Types].xml'])).toContain('Extension="model"');
    expect(write3mf([cube('A&B')], { date: new Date(2026, 0, 2) })).toEqual(zip);
  });
});
