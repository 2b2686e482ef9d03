// The writers of the export formats, grouped by what they take: the construction (curves of the
// visible CAD layers), the 3D model (bodies, for some formats curves too) and the sketch (strokes
// of the top view). Each group shares what every format of it does (the scope, the refusal of an
// empty export, the file name, the toast); the file format table (file-formats.ts) names the
// writer of every format. Nothing here changes the document.
import type { Body } from '../document/body';
import { isModelBody } from '../document/body';
import type { Entity } from '../document/entity';
import type { ShapeId, ShapeMesh } from '../kernel/protocol';
import { transformMesh, weldMesh, writeStl } from '../kernel/stl';
import { writeCadSvg } from './cad-svg';
import { writeDrawingPdf } from './drawing-pdf';
import { writeDxf } from './dxf-writer';
import type { ExportChoice, ExportScope } from './export-dialog';
import type { ExportMesh } from './export-mesh';
import type { ExchangeFlowContext } from './import-export-context';
import { scopedBodies, scopedGeometry } from './import-export-context';
import { writeIges, type NurbsFace } from './iges-writer';
import { writeObj } from './obj-writer';
import { write3dm } from './rhino3dm-writer';
import { collectSketchStrokes, type SketchBackground, type SketchExportData } from './sketch-export';
import { writeSketchPdf } from './sketch-pdf';
import { writeSketchSvg } from './sketch-svg';
import { gatherDrawingViews, layoutDrawingSheet, nothingToDrawText, scaleText, type ProjectedViews } from './technical-drawing';
import { write3mf } from './threemf-writer';
import { countText } from '../base/german-count';

export const noSketchText = 'Keine Skizzenstriche in der Draufsicht zum Exportieren.';
export const noConstructionText = 'Es gibt keine Konstruktion zu exportieren.';
export const noBodiesText = 'Es gibt keine 3D-Körper zu exportieren.';
export const meshesAsStepText = 'Netze können nicht als STEP gespeichert werden.';

/** The file an export writes: its extension and the save dialog's filter name. */
export interface ExportFile {
  readonly extension: string;
  readonly filter: string;
}

/** A whole construction export: takes the scope's curves, saves, and says what it saved. */
export type ConstructionWriter = (ctx: ExchangeFlowContext, scope: ExportScope, file: ExportFile) => Promise<void>;

/** What a model format is given: the scope's model bodies, their solids, and the scope's curves. */
export interface ModelParts {
  readonly name: string;
  readonly bodies: readonly Body[];
  readonly solids: readonly Body[];
  readonly curves: readonly Entity[];
  /** The kernel shapes of the solids, placed. */
  solidShapes(): Promise<ShapeId[]>;
}

/** The file's content and a note for the toast, or a refusal shown as the error toast. */
export type ModelWriting = { readonly data: string | Uint8Array; readonly note?: string } | { readonly refusal: string };

export type ModelWriter = (ctx: ExchangeFlowContext, parts: ModelParts) => Promise<ModelWriting>;

/** The file's content for the sketch strokes collected from the top view. */
export type SketchWriter = (ctx: ExchangeFlowContext, data: SketchExportData, choice: ExportChoice & { readonly background: SketchBackground }) => Promise<string | Uint8Array>;

/** A file of text whose characters stand for single bytes, as the PDF writers give it. */
function byteString(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i) & 0xff;
  return out;
}

// --- the construction ---

/** The scope's curves, or null (and the refusal's toast) when there are none. */
function constructionOf(ctx: ExchangeFlowContext, scope: ExportScope): Entity[] | null {
  const entities = scopedGeometry(ctx.doc, scope);
  if (entities.length > 0) return entities;
  ctx.toast(noConstructionText, 'error');
  return null;
}

export const writeDxfFile: ConstructionWriter = async (ctx, scope, file) => {
  const entities = constructionOf(ctx, scope);
  if (!entities) return;
  const text = writeDxf({ entities, layers: ctx.doc.state.layers });
  if ((await ctx.saveFile(`${ctx.projectName()}.${file.extension}`, { name: file.filter, extension: file.extension }, text)) === null) return;
  ctx.toast(`DXF gespeichert: ${countText(entities.length, 'Objekt', 'Objekte')}`);
};

export const writeSvgFile: ConstructionWriter = async (ctx, scope, file) => {
  const entities = constructionOf(ctx, scope);
  if (!entities) return;
  const result = writeCadSvg({ entities, layers: ctx.doc.state.layers });
  if ((await ctx.saveFile(`${ctx.projectName()}.${file.extension}`, { name: file.filter, extension: file.extension }, result.svg)) === null) return;
  ctx.toast(
    result.skipped > 0
      ? `SVG gespeichert. ${countText(result.skipped, 'Objekt', 'Objekte')} aus Front-/Seitenebene übersprungen (SVG = Draufsicht).`
      : `SVG gespeichert: ${countText(entities.length, 'Objekt', 'Objekte')}`,
  );
};

/** The technical drawing of the scope's solids and axis-plane curves, under "<project> Zeichnung". */
export const writeDrawingPdfFile: ConstructionWriter = async (ctx, scope, file) => {
  const solids = scopedBodies(ctx.doc, scope).filter((b) => b.kind === 'solid');
  const curves = scopedGeometry(ctx.doc, scope).filter((e) => !e.plane.xf);
  if (solids.length === 0 && curves.length === 0) {
    ctx.toast(nothingToDrawText, 'error');
    return;
  }
  let projected: ProjectedViews | null = null;
  if (solids.length > 0) {
    const ids = await Promise.all(solids.map((b) => ctx.shapeOf(b)));
    projected = await ctx.kernel<ProjectedViews>('projectViews', ids, ['front', 'top', 'left']);
  }
  const layout = layoutDrawingSheet(gatherDrawingViews(projected, curves));
  const name = ctx.projectName();
  const pdf = writeDrawingPdf(layout, { title: name });
  if ((await ctx.saveFile(`${name} Zeichnung.${file.extension}`, { name: file.filter, extension: file.extension }, pdf)) === null) return;
  ctx.toast(`Zeichnung gespeichert: ${layout.paper} quer, Maßstab ${scaleText(layout.scale)}`);
};

// --- the 3D model ---

/** The export meshes of the bodies: a mesh body moved by its placement, a solid meshed by the kernel. */
async function exportMeshes(ctx: ExchangeFlowContext, bodies: readonly Body[]): Promise<ExportMesh[]> {
  const out: ExportMesh[] = [];
  for (const body of bodies) {
    let mesh;
    if (body.kind === 'solid') {
      const shape = await ctx.shapeOf(body);
      const m = await ctx.kernel<ShapeMesh>('mesh', shape, 0.01, 0.2);
      mesh = { positions: m.positions, indices: m.indices };
    } else if (body.mesh) {
      mesh = body.xf ? transformMesh(body.mesh, body.xf) : body.mesh;
    } else continue;
    const welded = weldMesh(mesh);
    out.push({ positions: welded.positions, indices: welded.indices, name: body.name, body });
  }
  return out;
}

/**
 * Writes the scope's bodies (and the curves, for a format that takes them) with the format's
 * writer; an export without anything it takes is refused.
 */
export async function writeModelFile(
  ctx: ExchangeFlowContext,
  format: string,
  scope: ExportScope,
  model: { readonly takesCurves: boolean; readonly write: ModelWriter },
  file: ExportFile,
): Promise<void> {
  const bodies = scopedBodies(ctx.doc, scope).filter(isModelBody);
  const curves = scopedGeometry(ctx.doc, scope);
  const solids = bodies.filter((b) => b.kind === 'solid');
  if (bodies.length === 0 && !(model.takesCurves && curves.length > 0)) {
    ctx.toast(noBodiesText, 'error');
    return;
  }
  const name = ctx.projectName();
  const solidShapes = (): Promise<ShapeId[]> => Promise.all(solids.map((b) => ctx.shapeOf(b)));
  const written = await model.write(ctx, { name, bodies, solids, curves, solidShapes });
  if ('refusal' in written) {
    ctx.toast(written.refusal, 'error');
    return;
  }
  if ((await ctx.saveFile(`${name}.${file.extension}`, { name: file.filter, extension: file.extension }, written.data)) === null) return;
  ctx.toast(`${format.toUpperCase()} gespeichert: ${bodies.length} Körper${written.note ?? ''}`);
}

export const writeStepModel: ModelWriter = async (ctx, { bodies, solids, solidShapes }) => {
  if (solids.length === 0) return { refusal: meshesAsStepText };
  const data = await ctx.kernel<string>('toStep', await solidShapes());
  return { data, note: solids.length < bodies.length ? ' (Netze übersprungen – dafür STL/3MF nutzen)' : '' };
};

export const writeIgesModel: ModelWriter = async (ctx, { name, bodies, solids, curves, solidShapes }) => {
  const faces = solids.length > 0 ? await ctx.kernel<NurbsFace[]>('nurbsFaces', await solidShapes()) : [];
  const data = writeIges({ faces, curves: curves.map((e) => ({ curve: e.curve, plane: e.plane })), fileName: `${name}.igs` });
  return { data, note: solids.length < bodies.length ? ' (Netze übersprungen)' : '' };
};

export const write3dmModel: ModelWriter = async (ctx, { bodies, curves }) => {
  const meshes = await exportMeshes(ctx, bodies);
  const rh = await ctx.loadRhino();
  const data = write3dm(rh, {
    layers: ctx.doc.state.layers,
    curves: curves.map((e) => ({ curve: e.curve, plane: e.plane, layerId: e.layerId })),
    meshes: meshes.map((m) => ({ mesh: m, layerId: m.body.layerId, name: m.name })),
  });
  return { data };
};

export const writeStlModel: ModelWriter = async (ctx, { name, bodies }) => ({ data: writeStl(await exportMeshes(ctx, bodies), `Quarvel ${name}`) });
export const write3mfModel: ModelWriter = async (ctx, { bodies }) => ({ data: write3mf(await exportMeshes(ctx, bodies)) });
export const writeObjModel: ModelWriter = async (ctx, { bodies }) => ({ data: writeObj(await exportMeshes(ctx, bodies)) });

// --- the sketch ---

/** Writes the strokes of the choice's scope under "<project> Skizze"; without strokes it is refused. */
export async function writeSketchFile(ctx: ExchangeFlowContext, choice: ExportChoice, write: SketchWriter, file: ExportFile): Promise<void> {
  const background = choice.background ?? 'dark';
  const source = choice.scope === 'selection' ? ctx.doc.selectedEntities() : ctx.doc.state.entities;
  const data = collectSketchStrokes(source, ctx.doc.state.layers, { background, includeCad: choice.includeCad ?? false });
  if (data.strokes.length === 0) {
    ctx.toast(noSketchText, 'error');
    return;
  }
  const bytes = await write(ctx, data, { ...choice, background });
  const saved = await ctx.saveFile(`${ctx.projectName()} Skizze.${file.extension}`, { name: file.filter, extension: file.extension }, bytes);
  if (saved === null) return;
  ctx.toast(`Skizze als ${choice.format.toUpperCase()} gespeichert (${countText(data.strokes.length, 'Strich', 'Striche')})`);
}

/** A picture of the strokes; a JPEG has no transparency and gets a white background instead. */
const sketchPicture =
  (format: 'png' | 'jpeg'): SketchWriter =>
  (ctx, data, choice) =>
    ctx.renderImage(data, {
      dpi: choice.dpi ?? 300,
      format,
      quality: choice.quality ?? 0.9,
      background: format === 'jpeg' && choice.background === 'transparent' ? 'white' : choice.background,
    });

export const writeSketchPng = sketchPicture('png');
export const writeSketchJpeg = sketchPicture('jpeg');
export const writeSketchSvgFile: SketchWriter = async (_ctx, data, choice) => writeSketchSvg(data, choice.background);
export const writeSketchPdfFile: SketchWriter = async (_ctx, data, choice) => byteString(writeSketchPdf(data, choice.background));
