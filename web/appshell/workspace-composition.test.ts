// @vitest-environment happy-dom
// A workspace is exactly its list of pieces: without the list it has none of their commands or
// buttons, the listed ones are asked in their order (the first to take a press gets its drag),
// and a piece that fails to build is left out while the others attach.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createProject } from '../project/project-document';
import type { ViewPointer } from '../viewing/viewport';
import { importExportPiece } from '../exchange/import-export-piece';
import { createWorkspace, type NamedPiece, type Workspace, type WorkspaceContext } from './workspace';

beforeAll(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

let open: Workspace | null = null;
afterEach(() => {
  open?.dispose();
  open = null;
  document.body.replaceChildren();
});

function build(pieces: readonly NamedPiece[]): WorkspaceContext {
  let context: WorkspaceContext | null = null;
  const probe: NamedPiece = {
    name: 'probe',
    build: (ctx) => {
      context = ctx;
      return {};
    },
  };
  const project = createProject({ name: 'Liste', displayUnit: 'mm', workArea: { widthMm: 300, depthMm: 200 } });
  open = createWorkspace(project, { onSave: () => undefined, onHome: () => undefined }, [...pieces, probe]);
  document.body.append(open.root);
  return context!;
}

describe('a workspace of the listed pieces', () => {
  it('has the commands and header buttons of a piece only when the piece is listed', () => {
    const bare = build([]);
    expect([bare.engine.commands.has('import'), bare.frame.root.querySelector('[data-exchange]') !== null]).toEqual([false, false]);
    open?.dispose();
    const withExchange = build([{ name: 'import and export', build: (ctx) => importExportPiece(ctx) }]);
    expect([withExchange.engine.commands.has('import'), withExchange.frame.root.querySelector('[data-exchange]') !== null]).toEqual([true, true]);
  });

  it('asks the pieces in list order, the first that takes a press gets its drag, and a failing piece is left out', () => {
    const asked: string[] = [];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const piece = (name: string, takes: boolean): NamedPiece => ({
      name,
      build: () => ({
        grabHandle: () => (asked.push(`grab ${name}`), takes),
        onDrag: () => (asked.push(`drag ${name}`), takes),
      }),
    });
    const broken: NamedPiece = {
      name: 'broken',
      build: () => {
        throw new Error('kaputt');
      },
    };
    const ctx = build([piece('a', false), broken, piece('b', true), piece('c', true)]);
    const interaction = ctx.viewport.opts.interaction!;
    const pointer = { slot: 0, screen: [0, 0], point: [0, 0, 0] } as unknown as ViewPointer;
    expect(interaction.grabHandle?.(pointer)).toBe(true);
    interaction.onDrag?.(pointer);
    expect(asked).toEqual(['grab a', 'grab b', 'drag a', 'drag b']);
    const failed = errors.mock.calls.filter((c) => c[0] === 'Workspace-Baustein fehlgeschlagen:').map((c) => c[1]);
    expect(failed).toEqual(['broken']);
    errors.mockRestore();
  });
});
