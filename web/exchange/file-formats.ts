// The file formats of import and export, one entry each: the extensions (the first is the one
// written), the label, the reader the import uses, and per kind of content the format takes — the
// construction, the 3D model, the sketch — the export dialog's card and the writer. The import's
// file filter, the import's dispatch, the export dialog's cards and the export's dispatch all read
// this table, so a format is added with one entry.
//
// The order is the order shown: the dialog lists a kind's cards in table order, and the import's
// filter lists the formats read first, then those only recognised (to say why they are not read),
// then the pictures placed as photos.
import {
  read3dmIntoDrawing,
  readDxfFile,
  readStepFile,
  readStlFile,
  readSvgFile,
  type FormatReader,
} from './format-readers';
import {
  write3dmModel,
  write3mfModel,
  writeDrawingPdfFile,
  writeDxfFile,
  writeIgesModel,
  writeObjModel,
  writeSketchJpeg,
  writeSketchPdfFile,
  writeSketchPng,
  writeSketchSvgFile,
  writeStepModel,
  writeStlModel,
  writeSvgFile,
  type ConstructionWriter,
  type ModelWriter,
  type SketchWriter,
} from './format-writers';

export const igesImportText = 'IGES kann noch nicht importiert werden – bitte als STEP speichern.';

/** How the import takes a format: read into the drawing, placed as a photo, or refused with a reason. */
export type ImportKind =
  | { readonly kind: 'drawing'; readonly read: FormatReader }
  | { readonly kind: 'photo' }
  | { readonly kind: 'refused'; readonly text: string };

/** A format's card in the export dialog and the save dialog's filter name. */
interface ExportCardOf<W> {
  readonly title: string;
  readonly text: string;
  readonly filter: string;
  readonly write: W;
}

export interface FileFormat {
  readonly id: string;
  /** File name endings, lower case; the first is the one an export writes. */
  readonly extensions: readonly string[];
  /** The format's name in lists such as the import and export buttons' titles. */
  readonly label: string;
  /** A print of the drawing rather than a format to exchange it in: the export button's title leaves it out. */
  readonly printOnly?: boolean;
  readonly import?: ImportKind;
  /** What the format can export, by the kind of content it takes. */
  readonly exports?: {
    /** The curves of the visible CAD layers (or a drawing made of them). */
    readonly cad?: ExportCardOf<ConstructionWriter>;
    /** The bodies; with `takesCurves` the curves as well. */
    readonly model?: ExportCardOf<ModelWriter> & { readonly takesCurves: boolean };
    /** The sketch strokes of the top view. */
    readonly sketch?: ExportCardOf<SketchWriter>;
  };
}

const drawing = (read: FormatReader): ImportKind => ({ kind: 'drawing', read });
const photo: ImportKind = { kind: 'photo' };

export const fileFormats = [
  // Pictures
  {
    id: 'png',
    extensions: ['png'],
    label: 'PNG',
    import: photo,
    exports: {
      sketch: { title: 'PNG', text: 'Bild, verlustfrei, auch mit transparentem Hintergrund.', filter: 'PNG-Bild', write: writeSketchPng },
    },
  },
  {
    id: 'jpeg',
    extensions: ['jpg', 'jpeg'],
    label: 'JPEG',
    import: photo,
    exports: {
      sketch: { title: 'JPEG', text: 'Bild, kleine Datei. Qualität einstellbar.', filter: 'JPEG-Bild', write: writeSketchJpeg },
    },
  },
  { id: 'webp', extensions: ['webp'], label: 'WebP', import: photo },
  // Drawings
  {
    id: 'dxf',
    extensions: ['dxf'],
    label: 'DXF',
    import: drawing(readDxfFile),
    exports: {
      cad: {
        title: 'DXF',
        text: 'Für Fräse, Laser, Rhino, Fusion, FreeCAD. Format R12 – liest praktisch jedes Programm.',
        filter: 'DXF-Zeichnung',
        write: writeDxfFile,
      },
    },
  },
  {
    id: 'svg',
    extensions: ['svg'],
    label: 'SVG',
    import: drawing(readSvgFile),
    exports: {
      cad: { title: 'SVG', text: 'Für Laser, Plotter, Grafikprogramme. Nur Draufsicht, Maße in mm.', filter: 'SVG-Grafik', write: writeSvgFile },
      sketch: { title: 'SVG', text: 'Vektor – beliebig vergrößerbar, für Illustrator/Inkscape.', filter: 'SVG-Grafik', write: writeSketchSvgFile },
    },
  },
  {
    id: 'pdf',
    extensions: ['pdf'],
    label: 'PDF',
    printOnly: true,
    exports: {
      cad: {
        title: 'Zeichnung (PDF)',
        text: 'Technische Zeichnung: Ansichten, Maße, Schriftfeld – zum Drucken.',
        filter: 'PDF-Zeichnung',
        write: writeDrawingPdfFile,
      },
      sketch: { title: 'PDF', text: 'Vektor in Originalgröße – zum Drucken und Weitergeben.', filter: 'PDF-Dokument', write: writeSketchPdfFile },
    },
  },
  // Models
  {
    id: 'step',
    extensions: ['step', 'stp'],
    label: 'STEP',
    import: drawing(readStepFile),
    exports: {
      model: {
        title: 'STEP',
        text: 'Exakte Körper – für Fusion, FreeCAD, SolidWorks, Rhino. Erste Wahl.',
        filter: 'STEP-Modell',
        write: writeStepModel,
        takesCurves: false,
      },
    },
  },
  {
    id: 'iges',
    extensions: ['igs', 'iges'],
    label: 'IGES',
    import: { kind: 'refused', text: igesImportText },
    exports: {
      model: {
        title: 'IGES',
        text: 'Flächen und Kurven für ältere Programme. Rundungen als NURBS angenähert.',
        filter: 'IGES-Modell',
        write: writeIgesModel,
        takesCurves: true,
      },
    },
  },
  {
    id: '3dm',
    extensions: ['3dm'],
    label: '3DM',
    import: drawing(read3dmIntoDrawing),
    exports: {
      model: {
        title: '3DM',
        text: 'Rhino: Kurven exakt, Körper als Netz. Für exakte Körper STEP nehmen.',
        filter: 'Rhino-Modell',
        write: write3dmModel,
        takesCurves: true,
      },
    },
  },
  {
    id: 'stl',
    extensions: ['stl'],
    label: 'STL',
    import: drawing(readStlFile),
    exports: {
      model: { title: 'STL', text: '3D-Druck. Dreiecksnetz, sehr verbreitet.', filter: 'STL-Netz', write: writeStlModel, takesCurves: false },
    },
  },
  {
    id: '3mf',
    extensions: ['3mf'],
    label: '3MF',
    exports: {
      model: { title: '3MF', text: '3D-Druck. Moderner als STL, mit Namen und Einheit.', filter: '3MF-Modell', write: write3mfModel, takesCurves: false },
    },
  },
  {
    id: 'obj',
    extensions: ['obj'],
    label: 'OBJ',
    exports: {
      model: { title: 'OBJ', text: 'Dreiecksnetz für Grafik- und 3D-Programme.', filter: 'OBJ-Netz', write: writeObjModel, takesCurves: false },
    },
  },
] as const satisfies readonly FileFormat[];

/** What an export takes: the construction, the 3D model or the sketch. */
export type ExportTarget = 'cad' | 'model' | 'sketch';

type Entry = (typeof fileFormats)[number];
type IdsExporting<E, T extends ExportTarget> = E extends { readonly id: infer I; readonly exports: { readonly [K in T]: unknown } } ? I : never;

/** The ids of the formats that export what the target takes. */
export type FormatsFor<T extends ExportTarget> = IdsExporting<Entry, T>;

/** The format a file name's extension (compared without case) names, if any. */
export function formatOfExtension(extension: string): FileFormat | undefined {
  const ext = extension.toLowerCase();
  return (fileFormats as readonly FileFormat[]).find((f) => f.extensions.includes(ext));
}

/** The format of an id. */
export function formatById(id: string): FileFormat | undefined {
  return (fileFormats as readonly FileFormat[]).find((f) => f.id === id);
}

const formatsImportedAs = (kind: ImportKind['kind']) => (fileFormats as readonly FileFormat[]).filter((f) => f.import?.kind === kind);

/** The extensions of the pictures the import places as photos. */
export const photoExtensions: readonly string[] = formatsImportedAs('photo').flatMap((f) => f.extensions);

/** The file kinds of the import dialog "CAD-Dateien": the formats read, those refused with a reason, the pictures. */
export const importExtensions: readonly string[] = [...formatsImportedAs('drawing'), ...formatsImportedAs('refused'), ...formatsImportedAs('photo')].flatMap(
  (f) => f.extensions,
);

/** The labels of the formats read into the drawing, in table order ("DXF, SVG, STEP, 3DM, STL"). */
export const readFormatLabels: readonly string[] = formatsImportedAs('drawing').map((f) => f.label);

/**
 * The labels of the exchange formats the construction or the 3D model is exported in, in table order
 * ("DXF, SVG, STEP, …"); the pictures of a sketch are summed up as "Bilder" by the export button.
 */
export const exportFormatLabels: readonly string[] = (fileFormats as readonly FileFormat[])
  .filter((f) => (f.exports?.cad || f.exports?.model) && !f.printOnly)
  .map((f) => f.label);

/** The formats that export what the target takes, in table order. */
export function formatsExporting(target: ExportTarget): FileFormat[] {
  return (fileFormats as readonly FileFormat[]).filter((f) => f.exports?.[target] !== undefined);
}
