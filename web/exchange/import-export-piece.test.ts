// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CommandEngine } from '../commands/command-engine';
import type { CommandContext } from '../commands/command-context';
import { DrawingDocument } from '../document/drawing-document';
import { createProject } from '../project/project-document';
import { fakeFlows, fileOf } from './testing/import-export-fakes';
import { importExportPiece, workspaceFlowContext, type ImportExportWorkspaceContext } from './import-export-piece';

function workspace(): { ctx: ImportExportWorkspaceContext; zoomed: number[]; cancelled: () => number } {
  const root = document.createElement('div');
  root.innerHTML = '<header class="ws-bar"><button data-header="home">Start</button><div class="ws-spacer" data-header="spacer"></div><button data-header="undo">Rückgängig</button><button data-header="save">Speichern</button></header>';
  document.body.append(root);
  const zoomed: number[] = [];
  let cancelled = 0;
  const engine = { isRunning: true, cancel: () => cancelled++, solids: null } as unknown as CommandEngine;
  const project = createProject({ name: 'Regal', displayUnit: 'px', workArea: { widthMm: 0, depthMm: 0 } });
  const ctx: ImportExportWorkspaceContext = {
    project,
    doc: new DrawingDocument(),
    engine,
    viewport: {
      active: 1,
      maximized: null,
      slots: [{ cam: { def: { plane: 'xy' } } }, { cam: { def: { plane: 'xz' } } }, { cam: { def: { plane: 'yz' } } }],
      zoomExtents: (slot) => zoomed.push(slot ?? -1),
    },
    frame: { root },
  };
  return { ctx, zoomed, cancelled: () => cancelled };
}

afterEach(() => {
  document.body.replaceChildren();
  vi.useRealTimers();
});

describe('importExportPiece', () => {
  it('adds the header buttons Import and Export once, at their places after undo, and removes them on dispose', () => {
    const { ctx } = workspace();
    const piece = importExportPiece(ctx, fakeFlows().ctx);
    const again = importExportPiece(ctx, fakeFlows().ctx);
    const bar = ctx.frame.root.querySelector('.ws-bar')!;
    const texts = [...bar.children].map((c) => c.textContent?.trim() || c.className);
    expect(texts).toEqual(['Start', 'ws-spacer', 'Rückgängig', 'Import', 'Export', 'Speichern']);
    expect(bar.querySelector('[data-exchange="import"]')?.getAttribute('title')).toBe('Importieren (DXF, SVG, STEP, 3DM, STL) – Strg+I');
    again.dispose();
    piece.dispose();
    expect(bar.querySelector('[data-exchange]')).toBeNull();
  });

  it('offers the commands import, export and insertImage, each starting its flow a tick later', async () => {
    vi.useFakeTimers();
    const { ctx } = workspace();
    const f = fakeFlows({ open: null });
    const piece = importExportPiece(ctx, f.ctx);
    expect(piece.commands.map((c) => [c.id, c.label])).toEqual([
      ['import', 'Import'],
      ['export', 'Export'],
      ['insertImage', 'Foto einfügen'],
    ]);
    for (const c of piece.commands) await c.run({} as CommandContext);
    expect(f.events).toEqual([]);
    await vi.runAllTimersAsync();
    expect(f.events).toEqual(['cancel', 'open CAD-Dateien dxf,svg,step,stp,3dm,stl,igs,iges,png,jpg,jpeg,webp', 'cancel', 'open Fotos und Bilder png,jpg,jpeg,webp']);
    expect(f.asked).toHaveLength(1);
  });

  it('imports a file the application already read', async () => {
    vi.useFakeTimers();
    const { ctx } = workspace();
    const f = fakeFlows({ doc: ctx.doc });
    importExportPiece(ctx, f.ctx).importFile(fileOf('teil.igs', 'x'));
    await vi.runAllTimersAsync();
    expect(f.toasts[0][1]).toBe('error');
    expect(f.toasts[0][0]).toMatch(/^IGES kann noch nicht importiert werden/);
  });
});

describe('workspaceFlowContext', () => {
  it('reads project, views and engine of the workspace', () => {
    const { ctx, zoomed, cancelled } = workspace();
    const flows = workspaceFlowContext(ctx);
    expect(flows.projectName()).toBe('Regal');
    expect(flows.workArea()).toBeNull();
    expect(flows.displayUnit()).toBe('px');
    expect(flows.activePlane()).toBe('xz');
    flows.cancelCommand();
    flows.zoomAll();
    expect(cancelled()).toBe(1);
    expect(zoomed).toEqual([0, 1, 2]);
    return expect(flows.shapeOf(ctx.doc.addBodies([{ kind: 'solid', brep: 'b' }])[0])).rejects.toThrow('Der Geometriekern ist nicht verfügbar.');
  });
});
