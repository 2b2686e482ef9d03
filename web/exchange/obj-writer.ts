// Wavefront OBJ of triangle meshes: one object per mesh, vertices numbered
// across the whole file; no normals, texture coordinates or materials.
import type { ExportMesh } from './export-mesh';
import { decimalText } from './number-format';

/** An object name without blanks; "Koerper" when empty. */
function objName(name: string): string {
  const n = name.trim().replace(/\s+/g, '_');
  return n === '' ? 'Koerper' : n;
}

export function writeObj(meshes: readonly ExportMesh[]): string {
  const out: string[] = ['# Quarvel – OBJ-Export, Einheit mm'];
  let base = 1;
  for (const m of meshes) {
    out.push(`o ${objName(m.name)}`);
    const p = m.positions;
    for (let i = 0; i + 2 < p.length; i += 3) {
      out.push(`v ${decimalText(p[i], 6)} ${decimalText(p[i + 1], 6)} ${decimalText(p[i + 2], 6)}`);
    }
    const t = m.indices;
    for (let i = 0; i + 2 < t.length; i += 3) out.push(`f ${t[i] + base} ${t[i + 1] + base} ${t[i + 2] + base}`);
    base += Math.floor(p.length / 3);
  }
  return out.join('\n') + '\n';
}
