// A flow context of fakes for the import and export tests: a kernel answering from a table, a save
// dialog that records what it was given, toasts collected in a list.
import type { ChosenFile } from '../../base/file-access';
import type { Body } from '../../document/body';
import { DrawingDocument } from '../../document/drawing-document';
import type { ExportChoice, ExportCounts } from '../export-dialog';
import type { ExchangeFlowContext } from '../import-export-context';
import type { PhotoCodec } from '../photo-import';

export interface SavedFile {
  readonly name: string;
  readonly filter: { name: string; extension: string };
  readonly data: string | Uint8Array;
}

export interface FakeFlows {
  readonly ctx: ExchangeFlowContext;
  readonly toasts: [string, string][];
  readonly saved: SavedFile[];
  readonly kernelCalls: { op: string; args: unknown[] }[];
  readonly asked: { selection: number; counts: ExportCounts }[];
  readonly events: string[];
}

export type KernelTable = Record<string, (...args: unknown[]) => unknown>;

export interface FakeOptions {
  readonly doc?: DrawingDocument;
  readonly choice?: ExportChoice | null;
  readonly kernel?: KernelTable;
  /** What the open dialog gives, or an error it throws. */
  readonly open?: ChosenFile | null | Error;
  /** False: the save dialog is cancelled. */
  readonly save?: boolean;
  readonly overrides?: Partial<ExchangeFlowContext>;
}

const unusedCodec: PhotoCodec = {
  decode: () => Promise.reject(new Error('kein Bild')),
  encode: () => Promise.reject(new Error('kein Bild')),
};

export function fakeFlows(options: FakeOptions = {}): FakeFlows {
  const doc = options.doc ?? new DrawingDocument();
  const toasts: [string, string][] = [];
  const saved: SavedFile[] = [];
  const kernelCalls: { op: string; args: unknown[] }[] = [];
  const asked: { selection: number; counts: ExportCounts }[] = [];
  const events: string[] = [];
  const kernel = options.kernel ?? {};
  const ctx: ExchangeFlowContext = {
    doc,
    projectName: () => 'Regal',
    workArea: () => null,
    displayUnit: () => 'mm',
    activePlane: () => 'xy',
    cancelCommand: () => events.push('cancel'),
    zoomAll: () => events.push('zoom'),
    kernel: async <T,>(op: string, ...args: unknown[]) => {
      kernelCalls.push({ op, args });
      const handler = kernel[op];
      if (!handler) throw new Error(`Keine Antwort für ${op}`);
      return (await handler(...args)) as T;
    },
    shapeOf: async (body: Body) => `k-${body.name}`,
    addSolids: async (ids, o) => {
      const bodies = doc.addBodies(
        ids.map((id) => ({ kind: 'solid' as const, brep: `brep ${id}`, name: o.name })),
        o.label,
      );
      doc.select(
        bodies.map((b) => b.id),
        'replace',
      );
      return bodies;
    },
    chooseFile: async (filterName, extensions) => {
      events.push(`open ${filterName} ${extensions.join(',')}`);
      if (options.open instanceof Error) throw options.open;
      return options.open ?? null;
    },
    saveFile: async (name, filter, data) => {
      if (options.save === false) return null;
      saved.push({ name, filter, data });
      return `/tmp/${name}`;
    },
    toast: (text, kind = 'info') => toasts.push([text, kind]),
    loadRhino: () => Promise.reject(new Error('kein 3DM-Modul')),
    askExport: async (selection, counts) => {
      asked.push({ selection, counts });
      return options.choice ?? null;
    },
    renderImage: async () => new Uint8Array([0x89, 0x50, 0x4e, 0x47]),
    photoCodec: unusedCodec,
    ...options.overrides,
  };
  return { ctx, toasts, saved, kernelCalls, asked, events };
}

export const textOf = (data: string | Uint8Array): string => (typeof data === 'string' ? data : new TextDecoder().decode(data));

export const fileOf = (fileName: string, content: string | Uint8Array): ChosenFile => ({
  bytes: typeof content === 'string' ? new TextEncoder().encode(content) : content,
  path: `/daten/${fileName}`,
  fileName,
});
