// The export flows: the dialog's choice dispatched to the writer of its format, the file saved under
// the project's name, and one toast for the outcome. Nothing here changes the document.
import { errorText } from '../base/error-text';
import type { Body } from '../document/body';
import { isModelBody } from '../document/body';
import { isGeometryEntity, isSketchStroke } from '../document/entity';
import type { ShapeId, ShapeMesh } from '../kernel/protocol';
import { transformMesh, weldMesh, writeStl } from '../kernel/stl';
import { writeCadSvg } from './cad-svg';
import { writeDrawingPdf } from './drawing-pdf';
import { writeDxf } from './dxf-writer';
import type { ExportChoice, ExportScope, ModelFormat } from './export-dialog';
import type { ExportMesh } from './export-mesh';
import type { ExchangeFlowContext } from './import-export-context';
import { scopedBodies, scopedGeometry, visibleLayerIds } from './import-export-context';
import { writeIges, type NurbsFace } from './iges-writer';
import { writeObj } from './obj-writer';
import { write3dm } from './rhino3dm-writer';
import { collectSketchStrokes } from './sketch-export';
import { writeSketchPdf } from './sketch-pdf';
import { writeSketchSvg } from './sketch-svg';
import { gatherDrawingViews, layoutDrawingSheet, nothingToDrawText, scaleText, type ProjectedViews } from './technical-drawing';
import { write3mf } from './threemf-writer';
import { countText } from '../base/german-count';

export const noSketchText = 'Keine Skizzenstriche in der Draufsicht zum Exportieren.';
export const noConstructionText = 'Es gibt keine Konstruktion zu exportieren.';
export const noBodiesText = 'Es gibt keine 3D-Körper zu exportieren.';
export const meshesAsStepText = 'Netze können nicht als STEP gespeichert werden.';
export const exportFailedPrefix = 'Export fehlgeschlagen: ';

/** A file of text whose characters stand for single bytes, as the PDF writers give it. */
function byteString(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i) & 0xff;
  return out;
}

/** Asks with the dialog, then exports; every failure ends as the toast "Export fehlgeschlagen: …". */
export async function runExport(ctx: ExchangeFlowContext): Promise<void> {
  const visible = visibleLayerIds(ctx.doc);
  const entities = ctx.doc.state.entities.filter((e) => visible.has(e.layerId));
  const bodies = ctx.doc.state.bodies.filter((b) => visible.has(b.layerId));
  const counts = {
    cad: entities.filter(isGeometryEntity).length,
    model: bodies.filter(isModelBody).length,
    sketch: entities.filter(isSketchStroke).length,
  };
  const choice = await ctx.askExport(ctx.doc.selection.size, counts);
  if (!choice) return;
  try {
    await exportChoice(ctx, choice);
  } catch (error) {
    ctx.toast(exportFailedPrefix + errorText(error), 'error');
  }
}

async function exportChoice(ctx: ExchangeFlowContext, choice: ExportChoice): Promise<void> {
  if (choice.target === 'sketch') return exportSketch(ctx, choice);
  if (choice.target === 'model') return exportModelOrThrow(ctx, choice.format as ModelFormat, choice.scope);
  if (choice.format === 'pdf') return exportDrawingPdfOrThrow(ctx, choice.scope);
  return exportConstruction(ctx, choice.format === 'svg' ? 'svg' : 'dxf', choice.scope);
}

const sketchFiles = {
  png: { ext: 'png', filter: 'PNG-Bild' },
  jpeg: { ext: 'jpg', filter: 'JPEG-Bild' },
  svg: { ext: 'svg', filter: 'SVG-Grafik' },
  pdf: { ext: 'pdf', filter: 'PDF-Dokument' },
} as const;

async function exportSketch(ctx: ExchangeFlowContext, choice: ExportChoice): Promise<void> {
  const format = choice.format as keyof typeof sketchFiles;
  const background = choice.background ?? 'dark';
  const source = choice.scope === 'selection' ? ctx.doc.selectedEntities() : ctx.doc.state.entities;
  const data = collectSketchStrokes(source, ctx.doc.state.layers, { background, includeCad: choice.includeCad ?? false });
  if (data.strokes.length === 0) {
    ctx.toast(noSketchText, 'error');
    return;
  }
  let bytes: string | Uint8Array;
  if (format === 'svg') bytes = writeSketchSvg(data, background);
  else if (format === 'pdf') bytes = byteString(writeSketchPdf(data, background));
  else {
    bytes = await ctx.renderImage(data, {
      dpi: choice.dpi ?? 300,
      format,
      quality: choice.quality ?? 0.9,
      background: format === 'jpeg' && background === 'transparent' ? 'white' : background,
    });
  }
  const file = sketchFiles[format];
  const saved = await ctx.saveFile(`${ctx.projectName()} Skizze.${file.ext}`, { name: file.filter, extension: file.ext }, bytes);
  if (saved === null) return;
  ctx.toast(`Skizze als ${format.toUpperCase()} gespeichert (${countText(data.strokes.length, 'Strich', 'Striche')})`);
}

async function exportConstruction(ctx: ExchangeFlowContext, format: 'dxf' | 'svg', scope: ExportScope): Promise<void> {
  const layers = ctx.doc.state.layers;
  const entities = scopedGeometry(ctx.doc, scope);
  if (entities.length === 0) {
    ctx.toast(noConstructionText, 'error');
    return;
  }
  const name = ctx.projectName();
  if (format === 'dxf') {
    const text = writeDxf({ entities, layers });
    if ((await ctx.saveFile(`${name}.dxf`, { name: 'DXF-Zeichnung', extension: 'dxf' }, text)) === null) return;
    ctx.toast(`DXF gespeichert: ${countText(entities.length, 'Objekt', 'Objekte')}`);
    return;
  }
  const result = writeCadSvg({ entities, layers });
  if ((await ctx.saveFile(`${name}.svg`, { name: 'SVG-Grafik', extension: 'svg' }, result.svg)) === null) return;
  ctx.toast(
    result.skipped > 0
      ? `SVG gespeichert. ${countText(result.skipped, 'Objekt', 'Objekte')} aus Front-/Seitenebene übersprungen (SVG = Draufsicht).`
      : `SVG gespeichert: ${countText(entities.length, 'Objekt', 'Objekte')}`,
  );
}

/** The technical drawing of the visible solids and axis-plane curves as a PDF. */
export async function exportDrawingPdf(ctx: ExchangeFlowContext, scope: ExportScope): Promise<void> {
  try {
    await exportDrawingPdfOrThrow(ctx, scope);
  } catch (error) {
    ctx.toast(exportFailedPrefix + errorText(error), 'error');
  }
}

async function exportDrawingPdfOrThrow(ctx: ExchangeFlowContext, scope: ExportScope): Promise<void> {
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
  if ((await ctx.saveFile(`${name} Zeichnung.pdf`, { name: 'PDF-Zeichnung', extension: 'pdf' }, pdf)) === null) return;
  ctx.toast(`Zeichnung gespeichert: ${layout.paper} quer, Maßstab ${scaleText(layout.scale)}`);
}

const modelFiles: Readonly<Record<ModelFormat, { ext: string; filter: string }>> = {
  step: { ext: 'step', filter: 'STEP-Modell' },
  iges: { ext: 'igs', filter: 'IGES-Modell' },
  '3dm': { ext: '3dm', filter: 'Rhino-Modell' },
  stl: { ext: 'stl', filter: 'STL-Netz' },
  '3mf': { ext: '3mf', filter: '3MF-Modell' },
  obj: { ext: 'obj', filter: 'OBJ-Netz' },
};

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

/** Bodies (and for IGES and 3DM also curves) in a model format; failures as the export toast. */
export async function exportModel(ctx: ExchangeFlowContext, format: ModelFormat, scope: ExportScope): Promise<void> {
  try {
    await exportModelOrThrow(ctx, format, scope);
  } catch (error) {
    ctx.toast(exportFailedPrefix + errorText(error), 'error');
  }
}

async function exportModelOrThrow(ctx: ExchangeFlowContext, format: ModelFormat, scope: ExportScope): Promise<void> {
  const bodies = scopedBodies(ctx.doc, scope).filter(isModelBody);
  const curves = scopedGeometry(ctx.doc, scope);
  const solids = bodies.filter((b) => b.kind === 'solid');
  const takesCurves = format === 'iges' || format === '3dm';
  if (bodies.length === 0 && !(takesCurves && curves.length > 0)) {
    ctx.toast(noBodiesText, 'error');
    return;
  }
  const name = ctx.projectName();
  const skippedMeshes = solids.length < bodies.length;
  let data: string | Uint8Array;
  let note = '';
  const solidShapes = (): Promise<ShapeId[]> => Promise.all(solids.map((b) => ctx.shapeOf(b)));
  switch (format) {
    case 'step': {
      if (solids.length === 0) {
        ctx.toast(meshesAsStepText, 'error');
        return;
      }
      data = await ctx.kernel<string>('toStep', await solidShapes());
      if (skippedMeshes) note = ' (Netze übersprungen – dafür STL/3MF nutzen)';
      break;
    }
    case 'iges': {
      const faces = solids.length > 0 ? await ctx.kernel<NurbsFace[]>('nurbsFaces', await solidShapes()) : [];
      data = writeIges({ faces, curves: curves.map((e) => ({ curve: e.curve, plane: e.plane })), fileName: `${name}.igs` });
      if (skippedMeshes) note = ' (Netze übersprungen)';
      break;
    }
    case '3dm': {
      const meshes = await exportMeshes(ctx, bodies);
      const rh = await ctx.loadRhino();
      data = write3dm(rh, {
        layers: ctx.doc.state.layers,
        curves: curves.map((e) => ({ curve: e.curve, plane: e.plane, layerId: e.layerId })),
        meshes: meshes.map((m) => ({ mesh: m, layerId: m.body.layerId, name: m.name })),
      });
      break;
    }
    case 'stl':
      data = writeStl(await exportMeshes(ctx, bodies), `Quarvel ${name}`);
      break;
    case '3mf':
      data = write3mf(await exportMeshes(ctx, bodies));
      break;
    case 'obj':
      data = writeObj(await exportMeshes(ctx, bodies));
      break;
    default:
      throw new Error(`Unbekanntes Exportformat: ${String(format)}`);
  }
  const file = modelFiles[format];
  if ((await ctx.saveFile(`${name}.${file.ext}`, { name: file.filter, extension: file.ext }, data)) === null) return;
  ctx.toast(`${format.toUpperCase()} gespeichert: ${bodies.length} Körper${note}`);
}
