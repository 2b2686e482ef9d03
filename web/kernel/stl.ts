// STL files: the binary writer, the binary and ASCII reader, and the vertex merging and mesh
// placement that import, project files and mesh export share. Pure functions of their inputs.
import type { TriangleMesh } from '../document/body';
import { areSoundPositions } from '../geometry/curve-check';
import { writeTriangleNormal } from '../geometry/triangle-normal';
import { type Transform3D, xfIsIdentity, xfIsMirroring, xfTransformPositions } from '../geometry/transform';

export type { TriangleMesh } from '../document/body';

/** A failure of the STL reader; its message is final user text. */
export class StlError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'StlError';
  }
}

export const stlNotStl = 'Die Datei ist kein gültiges STL.';
export const stlDamaged = 'Das STL ist beschädigt.';
export const stlEmpty = 'Das STL enthält keine Dreiecke.';
export const defaultStlHeader = 'Quarvel - Einheit mm';

const headerSize = 80;
const triangleSize = 50;

/**
 * The header bytes: the text's first 80 characters as UTF-8, cut at a character boundary so
 * that at most 80 bytes remain; a text beginning with "solid" gets a blank as its first byte,
 * so that no reader takes the binary file for ASCII.
 */
function headerBytes(text: string): Uint8Array {
  const encoder = new TextEncoder();
  const out = new Uint8Array(headerSize);
  let used = 0;
  for (const ch of Array.from(text).slice(0, headerSize)) {
    const bytes = encoder.encode(ch);
    if (used + bytes.length > headerSize) break;
    out.set(bytes, used);
    used += bytes.length;
  }
  if (/^solid/i.test(text)) out[0] = 0x20;
  return out;
}

/** One binary STL holding every triangle of every mesh, in millimetres. */
export function writeStl(meshes: readonly TriangleMesh[], header: string = defaultStlHeader): Uint8Array {
  let count = 0;
  for (const mesh of meshes) count += Math.floor(mesh.indices.length / 3);
  const bytes = new Uint8Array(84 + triangleSize * count);
  bytes.set(headerBytes(header), 0);
  const view = new DataView(bytes.buffer);
  view.setUint32(80, count, true);
  let at = 84;
  for (const { positions: p, indices } of meshes) {
    for (let t = 0; t + 2 < indices.length; t += 3) {
      const a = indices[t] * 3;
      const b = indices[t + 1] * 3;
      const c = indices[t + 2] * 3;
      const values = [0, 0, 0, p[a], p[a + 1], p[a + 2], p[b], p[b + 1], p[b + 2], p[c], p[c + 1], p[c + 2]];
      writeTriangleNormal(p, a, b, c, values);
      for (let k = 0; k < 12; k++) view.setFloat32(at + 4 * k, values[k], true);
      at += triangleSize; // the attribute stays 0
    }
  }
  return bytes;
}

const numberPattern = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

function asciiCoordinates(bytes: Uint8Array): number[] {
  const text = new TextDecoder('utf-8').decode(bytes);
  if (!/^\s*solid/i.test(text)) throw new StlError(stlNotStl);
  const values: number[] = [];
  const vertex = /\bvertex\s+(\S+)\s+(\S+)\s+(\S+)/gi;
  for (let match = vertex.exec(text); match; match = vertex.exec(text)) {
    for (let k = 1; k <= 3; k++) {
      const token = match[k];
      const value = numberPattern.test(token) ? Number(token) : NaN;
      if (!Number.isFinite(value)) throw new StlError(stlDamaged);
      values.push(value);
    }
  }
  // A vertex line short of a number swallows the next word and fails above; one missing
  // altogether leaves a count that is not whole triangles.
  if (values.length % 9 !== 0) throw new StlError(stlDamaged);
  return values;
}

/** Reads a binary or ASCII STL; identical vertices are merged. Fails with `StlError`. */
export function readStl(bytes: Uint8Array): TriangleMesh {
  return readStlCounting(bytes).mesh;
}

/**
 * `readStl` that also says how many triangles were dropped because a corner was not a finite
 * coordinate within range (binary files can hold NaN and infinite floats).
 */
export function readStlCounting(bytes: Uint8Array): { mesh: TriangleMesh; skipped: number } {
  const { mesh, dropped } = dropUnsoundTriangles(readStlMerged(bytes));
  if (mesh.indices.length === 0) throw new StlError(stlDamaged);
  return { mesh, skipped: dropped };
}

function readStlMerged(bytes: Uint8Array): TriangleMesh {
  let coordinates: Float32Array | number[];
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = bytes.length >= 84 ? view.getUint32(80, true) : -1;
  // The length decides before the header word: binary files often begin with "solid" (the
  // solid's name) and some end with a pad or a line break. Text never passes this test, since its
  // bytes 80 to 83 read as at least 0x09090909 triangles, gigabytes of them.
  if (count >= 0 && 84 + triangleSize * count <= bytes.length) {
    coordinates = new Float32Array(count * 9);
    for (let t = 0; t < count; t++) {
      for (let k = 0; k < 9; k++) coordinates[t * 9 + k] = view.getFloat32(84 + triangleSize * t + 12 + 4 * k, true);
    }
  } else {
    coordinates = asciiCoordinates(bytes);
  }
  if (coordinates.length === 0) throw new StlError(stlEmpty);
  return mergeIdenticalVertices(coordinates);
}

/**
 * One vertex per distinct position (compared by the bits of the three 32-bit floats, with -0
 * taken as +0), in order of first occurrence; every corner keeps its triangle. Linear time.
 */
export function mergeIdenticalVertices(coordinates: ArrayLike<number>): TriangleMesh {
  const corners = Math.floor(coordinates.length / 3);
  const input = new Float32Array(corners * 3);
  for (let i = 0; i < input.length; i++) input[i] = coordinates[i] === 0 ? 0 : coordinates[i];
  const bits = new Uint32Array(input.buffer);
  let size = 1;
  while (size < 2 * corners) size *= 2;
  const mask = size - 1;
  const table = new Int32Array(size).fill(-1);
  const unique = new Uint32Array(corners); // first corner of each new vertex
  const indices = new Uint32Array(corners);
  let count = 0;
  for (let v = 0; v < corners; v++) {
    const x = bits[v * 3];
    const y = bits[v * 3 + 1];
    const z = bits[v * 3 + 2];
    let slot = (Math.imul(x, 73856093) ^ Math.imul(y, 19349663) ^ Math.imul(z, 83492791)) & mask;
    for (;;) {
      const found = table[slot];
      if (found < 0) {
        table[slot] = count;
        unique[count] = v;
        indices[v] = count++;
        break;
      }
      const u = unique[found] * 3;
      if (bits[u] === x && bits[u + 1] === y && bits[u + 2] === z) {
        indices[v] = found;
        break;
      }
      slot = (slot + 1) & mask;
    }
  }
  const positions = new Float32Array(count * 3);
  for (let i = 0; i < count; i++) positions.set(input.subarray(unique[i] * 3, unique[i] * 3 + 3), i * 3);
  return { positions, indices };
}

/**
 * The mesh without the triangles that have a corner outside the vertex list or at a position that
 * is not finite or out of range, and without the vertices no kept triangle uses. The mesh itself
 * when everything is sound.
 */
export function dropUnsoundTriangles(mesh: TriangleMesh): { mesh: TriangleMesh; dropped: number } {
  const { positions: p, indices } = mesh;
  const vertices = Math.floor(p.length / 3);
  const sound = new Uint8Array(vertices);
  for (let v = 0; v < vertices; v++) sound[v] = areSoundPositions(p.subarray(v * 3, v * 3 + 3)) ? 1 : 0;
  const keep = (t: number) => {
    for (let k = 0; k < 3; k++) {
      const v = indices[t + k];
      if (!(v < vertices) || !sound[v]) return false;
    }
    return true;
  };
  const triangles = Math.floor(indices.length / 3);
  let kept = 0;
  for (let t = 0; t < triangles; t++) if (keep(t * 3)) kept++;
  if (kept === triangles && sound.every((x) => x === 1) && indices.length === triangles * 3) return { mesh, dropped: 0 };
  const remap = new Int32Array(vertices).fill(-1);
  const outIndices = new Uint32Array(kept * 3);
  const outPositions: number[] = [];
  let at = 0;
  for (let t = 0; t < triangles; t++) {
    if (!keep(t * 3)) continue;
    for (let k = 0; k < 3; k++) {
      const v = indices[t * 3 + k];
      if (remap[v] < 0) {
        remap[v] = outPositions.length / 3;
        outPositions.push(p[v * 3], p[v * 3 + 1], p[v * 3 + 2]);
      }
      outIndices[at++] = remap[v];
    }
  }
  return { mesh: { positions: new Float32Array(outPositions), indices: outIndices }, dropped: triangles - kept };
}

/**
 * Merges vertices that fall into the same cell of a grid of the given spacing (the first one
 * keeps its exact position) and drops triangles that collapse.
 */
export function weldMesh(mesh: TriangleMesh, tolerance = 1e-5): TriangleMesh {
  const { positions: p, indices } = mesh;
  const byKey = new Map<string, number>();
  const remap = new Uint32Array(p.length / 3);
  const kept: number[] = [];
  for (let v = 0; v < remap.length; v++) {
    const key = `${Math.round(p[v * 3] / tolerance)},${Math.round(p[v * 3 + 1] / tolerance)},${Math.round(p[v * 3 + 2] / tolerance)}`;
    let index = byKey.get(key);
    if (index === undefined) {
      index = kept.length / 3;
      byKey.set(key, index);
      kept.push(p[v * 3], p[v * 3 + 1], p[v * 3 + 2]);
    }
    remap[v] = index;
  }
  const triangles: number[] = [];
  for (let t = 0; t + 2 < indices.length; t += 3) {
    const a = remap[indices[t]];
    const b = remap[indices[t + 1]];
    const c = remap[indices[t + 2]];
    if (a !== b && b !== c && a !== c) triangles.push(a, b, c);
  }
  return { positions: new Float32Array(kept), indices: new Uint32Array(triangles) };
}

/** The mesh moved by m; a mirroring m also turns every triangle so that it keeps facing out. */
export function transformMesh(mesh: TriangleMesh, m: Transform3D): TriangleMesh {
  if (xfIsIdentity(m)) return mesh;
  const positions = xfTransformPositions(m, mesh.positions);
  if (!xfIsMirroring(m)) return { positions, indices: mesh.indices };
  const indices = new Uint32Array(mesh.indices);
  for (let t = 0; t + 2 < indices.length; t += 3) {
    const second = indices[t + 1];
    indices[t + 1] = indices[t + 2];
    indices[t + 2] = second;
  }
  return { positions, indices };
}
