// 3MF packages of triangle meshes (3MF core, millimetres), zipped
// with fflate.
import { zipSync, strToU8 } from 'fflate';
import type { ExportMesh } from './export-mesh';
import { decimalText, escapeXml } from './number-format';

const declaration = '<?xml version="1.0" encoding="UTF-8"?>';

export const threeMfContentTypes = [
  declaration,
  '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="model" ContentType="application/vnd.ms-package.3dmanufacturing-3dmodel+xml"/>' +
    '</Types>',
].join('\n');

export const threeMfRelationships = [
  declaration,
  '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
    '<Relationship Target="/3D/3dmodel.model" Id="rel0" Type="http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel"/>' +
    '</Relationships>',
].join('\n');

const n6 = (v: number) => decimalText(v, 6);

/** The model part: one object per mesh, each on one line, and one build item per object. */
export function threeMfModel(meshes: readonly ExportMesh[]): string {
  const out: string[] = [
    declaration,
    '<model unit="millimeter" xml:lang="de-DE" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">',
    '<metadata name="Application">Quarvel</metadata>',
    '<resources>',
  ];
  meshes.forEach((m, k) => {
    const p = m.positions;
    const t = m.indices;
    const parts: string[] = [`<object id="${k + 1}" name="${escapeXml(m.name)}" type="model"><mesh><vertices>`];
    for (let i = 0; i + 2 < p.length; i += 3) parts.push(`<vertex x="${n6(p[i])}" y="${n6(p[i + 1])}" z="${n6(p[i + 2])}"/>`);
    parts.push('</vertices><triangles>');
    for (let i = 0; i + 2 < t.length; i += 3) parts.push(`<triangle v1="${t[i]}" v2="${t[i + 1]}" v3="${t[i + 2]}"/>`);
    parts.push('</triangles></mesh></object>');
    out.push(parts.join(''));
  });
  out.push('</resources>', '<build>');
  meshes.forEach((_, k) => out.push(`<item objectid="${k + 1}"/>`));
  out.push('</build>', '</model>');
  return out.join('\n');
}

export interface ThreeMfOptions {
  /** Modification time of the entries; now when absent. */
  readonly date?: Date;
}

export function write3mf(meshes: readonly ExportMesh[], options: ThreeMfOptions = {}): Uint8Array {
  const mtime = options.date ?? new Date();
  return zipSync(
    {
      '[Content_Types].xml': strToU8(threeMfContentTypes),
      '_rels/.rels': strToU8(threeMfRelationships),
      '3D/3dmodel.model': strToU8(threeMfModel(meshes)),
    },
    { level: 6, mtime },
  );
}
