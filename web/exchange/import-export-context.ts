// What the import and export flows need of the workspace and the platform. The workspace piece
// fills it from the real kernel, file dialogs and views; tests fill it with fakes.
import type { ChosenFile } from '../base/file-access';
import type { ToastKind } from '../base/toast';
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import type { Entity } from '../document/entity';
import { isGeometryEntity } from '../document/entity';
import type { LengthUnit } from '../geometry/length';
import type { PlaneKind } from '../geometry/plane';
import type { ShapeId } from '../kernel/protocol';
import type { RhinoModule } from 'rhino3dm';
import type { ExportChoice, ExportCounts, ExportScope } from './export-dialog';
import type { PhotoCodec } from './photo-import';
import type { SketchImageOptions } from './sketch-image';
import type { SketchExportData } from './sketch-export';

export interface ExchangeFlowContext {
  readonly doc: DrawingDocument;
  /** The base name of exported files. */
  projectName(): string;
  /** The project's main work area when it has a size, else null. */
  workArea(): { readonly widthMm: number; readonly depthMm: number } | null;
  displayUnit(): LengthUnit;
  /** The drawing plane of the active view. */
  activePlane(): PlaneKind;
  /** Ends a running command before a flow takes over. */
  cancelCommand(): void;
  /** Every view zooms to the drawing's extents. */
  zoomAll(): void;
  /** A geometry kernel operation. */
  kernel<T>(op: string, ...args: unknown[]): Promise<T>;
  /** The kernel shape of a solid, placed (shape cache). */
  shapeOf(body: Body): Promise<ShapeId>;
  /** Adds kernel shapes as solid bodies in one undo step and selects them. */
  addSolids(ids: readonly ShapeId[], options: { readonly label: string; readonly name: string }): Promise<Body[]>;
  /** An open dialog; null when cancelled. */
  chooseFile(filterName: string, extensions: readonly string[]): Promise<ChosenFile | null>;
  /** A save dialog and the write; null when cancelled. */
  saveFile(defaultName: string, filter: { name: string; extension: string }, data: string | Uint8Array): Promise<string | null>;
  /** A message; one with the same key replaces the shown one (a progress report its next). */
  toast(text: string, kind?: ToastKind, key?: string): void;
  loadRhino(): Promise<RhinoModule>;
  askExport(selectionCount: number, counts: ExportCounts): Promise<ExportChoice | null>;
  renderImage(data: SketchExportData, options: SketchImageOptions): Promise<Uint8Array>;
  readonly photoCodec: PhotoCodec;
}

/** Layer ids of the visible layers (every layer of a drawing is a CAD layer). */
export function visibleLayerIds(doc: DrawingDocument): Set<string> {
  return new Set(doc.state.layers.filter((l) => l.visible).map((l) => l.id));
}

/** The selected or all entities on visible layers. */
export function scopedEntities(doc: DrawingDocument, scope: ExportScope): Entity[] {
  const visible = visibleLayerIds(doc);
  const source = scope === 'selection' ? doc.selectedEntities() : doc.state.entities;
  return source.filter((e) => visible.has(e.layerId));
}

/** The selected or all bodies on visible layers. */
export function scopedBodies(doc: DrawingDocument, scope: ExportScope): Body[] {
  const visible = visibleLayerIds(doc);
  const source = scope === 'selection' ? doc.selectedBodies() : doc.state.bodies;
  return source.filter((b) => visible.has(b.layerId));
}

export function scopedGeometry(doc: DrawingDocument, scope: ExportScope): Entity[] {
  return scopedEntities(doc, scope).filter(isGeometryEntity);
}

/** The file name without its last extension. */
export function baseName(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot >= 0 ? fileName.slice(0, dot) : fileName;
}

export function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot >= 0 ? fileName.slice(dot + 1).toLowerCase() : '';
}
