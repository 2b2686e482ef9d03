import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Transform3D } from '../geometry/transform';
import { mergeIdenticalVertices, readStl, transformMesh, weldMesh, writeStl } from './stl';

const triangle = { positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint32Array([0, 1, 2]) };

function binaryStl(count: number, header = ''): Uint8Array {
  const bytes = new Uint8Array(84 + 50 * count);
  bytes.set(new TextEncoder().encode(header));
  new DataView(bytes.buffer).setUint32(80, count, true);
  return bytes;
}

const ascii = (body: string) => new TextEncoder().encode(body);

const asciiTriangle = `solid t
 facet normal 0 0 1
  outer loop
   vertex 0 0 0
   vertex 1 0 0
   vertex 0 1 0
  endloop
 endfacet
endsolid t
`;

describe('writeStl', () => {
  it('writes one triangle as 134 bytes with the count at offset 80 and a unit normal, and reads it back', () => {
    const bytes = writeStl([triangle]);
    expect(bytes.length).toBe(134);
    const view = new DataView(bytes.buffer);
    expect(view.getUint32(80, true)).toBe(1);
    expect([0, 1, 2].map((k) => view.getFloat32(84 + 4 * k, true))).toEqual([0, 0, 1]);
    expect(view.getUint16(132, true)).toBe(0);
    expect(new TextDecoder().decode(bytes.subarray(0, 20))).toBe('Quarvel - Einheit mm');
    const back = readStl(bytes);
    expect(Array.from(back.positions)).toEqual(Array.from(triangle.positions));
    expect(Array.from(back.indices)).toEqual([0, 1, 2]);
  });

  it('writes no meshes as 84 bytes and guards the header', () => {
    expect(writeStl([]).length).toBe(84);
    const solid = writeStl([triangle], 'Solid body');
    expect(solid[0]).toBe(0x20);
    expect(new TextDecoder().decode(solid.subarray(1, 10))).toBe('olid body');
    const long = writeStl([triangle], 'ä'.repeat(100));
    expect(new DataView(long.buffer).getUint32(80, true)).toBe(1);
    // 40 two-byte characters fill the 80 bytes; nothing is cut in the middle of a character.
    expect(new TextDecoder('utf-8', { fatal: true }).decode(long.subarray(0, 80))).toBe('ä'.repeat(40));
    const odd = writeStl([], 'a' + 'ä'.repeat(50));
    expect(odd[79]).toBe(0);
  });

  it('concatenates the triangles of several meshes', () => {
    const two = writeStl([triangle, triangle]);
    expect(new DataView(two.buffer).getUint32(80, true)).toBe(2);
    expect(two.length).toBe(184);
  });
});

describe('readStl', () => {
  it.each([
    ['an 84-byte file with count 0', binaryStl(0), 'Das STL enthält keine Dreiecke.'],
    ['an ASCII file with a missing vertex', ascii(asciiTriangle.replace('   vertex 0 1 0\n', '')), 'Das STL ist beschädigt.'],
    ['an ASCII file with a decimal comma', ascii(asciiTriangle.replace('vertex 1 0 0', 'vertex 1,5 0 0')), 'Das STL ist beschädigt.'],
    ['an ASCII vertex short of a number', ascii(asciiTriangle.replace('vertex 1 0 0', 'vertex 1 0')), 'Das STL ist beschädigt.'],
    ['an ASCII file with a non-finite number', ascii(asciiTriangle.replace('vertex 1 0 0', 'vertex 1e999 0 0')), 'Das STL ist beschädigt.'],
    ['text that is not STL', ascii('hello world'), 'Die Datei ist kein gültiges STL.'],
    ['a truncated binary file', binaryStl(2).subarray(0, 150), 'Die Datei ist kein gültiges STL.'],
    ['an ASCII file without facets', ascii('solid x\nendsolid x\n'), 'Das STL enthält keine Dreiecke.'],
  ])('refuses %s', (_name, bytes, message) => {
    expect(() => readStl(bytes)).toThrow(message);
  });

  it('reads ASCII in any letter case after white space, and binary whose header says solid', () => {
    const mesh = readStl(ascii('\n  SOLID x\n' + asciiTriangle.split('\n').slice(1).join('\n').replace(/vertex/g, 'VERTEX')));
    expect(mesh.indices.length).toBe(3);
    const binary = writeStl([triangle]);
    binary.set(new TextEncoder().encode('solid '), 0);
    expect(readStl(binary).positions.length).toBe(9);
  });

  it('reads binary files of admesh with bytes after the last triangle, also under a header that says solid', () => {
    // Made by web/exchange/testdata/make-stl-fixtures.sh: a tetrahedron with corners at 0 and 10 mm.
    for (const name of ['admesh-tet-trailing.stl', 'admesh-tet-solid-header.stl']) {
      const mesh = readStl(readFileSync(join(__dirname, '..', 'exchange', 'testdata', name)));
      expect({ name, triangles: mesh.indices.length / 3, corners: mesh.positions.length / 3 }).toEqual({ name, triangles: 4, corners: 4 });
      expect(Math.max(...mesh.positions)).toBe(10);
    }
  });

  it('reads from a view into a larger buffer', () => {
    const bytes = writeStl([triangle]);
    const padded = new Uint8Array(bytes.length + 10);
    padded.set(bytes, 5);
    expect(readStl(padded.subarray(5, 5 + bytes.length)).indices.length).toBe(3);
  });
});

describe('mergeIdenticalVertices', () => {
  it('merges -0 with +0, keeps first-occurrence order and every triangle', () => {
    const mesh = mergeIdenticalVertices([1, 2, 3, -0, 0, 0, 0, -0, 0, 1, 2, 3, 5, 5, 5, 5, 5, 5]);
    expect(Array.from(mesh.positions)).toEqual([1, 2, 3, 0, 0, 0, 5, 5, 5]);
    expect(Object.is(mesh.positions[3], -0)).toBe(false);
    expect(Array.from(mesh.indices)).toEqual([0, 1, 1, 0, 2, 2]);
  });

  it('keeps a large grid of distinct vertices distinct', () => {
    const coords: number[] = [];
    for (let i = 0; i < 3000; i++) coords.push(i % 10, Math.floor(i / 10) % 10, Math.floor(i / 100));
    const mesh = mergeIdenticalVertices(coords.concat(coords));
    expect(mesh.positions.length).toBe(9000);
    expect(mesh.indices[3000]).toBe(0);
  });
});

describe('weldMesh and transformMesh', () => {
  it('welds within the tolerance and drops collapsed triangles', () => {
    const mesh = {
      positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0.000001, 0, 0, 1, 1, 0]),
      indices: new Uint32Array([0, 1, 2, 0, 3, 4, 1, 4, 2]),
    };
    const welded = weldMesh(mesh);
    expect(welded.positions.length).toBe(12);
    expect(Array.from(welded.indices)).toEqual([0, 1, 2, 1, 3, 2]);
  });

  it('returns the mesh itself for identity, turns triangles under a mirror', () => {
    const identity: Transform3D = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0];
    expect(transformMesh(triangle, identity)).toBe(triangle);
    const moved = transformMesh(triangle, [1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0]);
    expect(Array.from(moved.positions.subarray(0, 3))).toEqual([10, 0, 0]);
    expect(moved.indices).toBe(triangle.indices);
    const mirrored = transformMesh(triangle, [-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0]);
    expect(Array.from(mirrored.indices)).toEqual([0, 2, 1]);
    expect(Array.from(triangle.indices)).toEqual([0, 1, 2]);
  });
});
