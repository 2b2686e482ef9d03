// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../base/shell', async (original) => ({ ...(await original<object>()), isAppShell: false, invoke }));

const { syncMenuItems, transferDrawing } = await import('./sync-menu');
const { pickSyncDevice } = await import('./device-picker');
const { openSyncConnections } = await import('./sync-connections');
const { createProject } = await import('../project/project-document');

const notice = 'Sync gibt es nur in der installierten App (PC und Handy), nicht im Browser.';
const context = {
  doc: () => createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 0, depthMm: 0 } }),
  history: () => ({ undo: [], redo: [] }),
};

beforeEach(() => {
  document.body.replaceChildren();
});

describe('outside the application shell', () => {
  it('every entry, the picker and the connections dialog only show the notice', async () => {
    for (const entry of syncMenuItems(context)) {
      document.body.replaceChildren();
      entry.onSelect();
      await new Promise((r) => setTimeout(r, 0));
      expect([entry.label, Array.from(document.querySelectorAll('.toast'), (t) => t.textContent)]).toEqual([entry.label, [notice]]);
      expect(document.querySelector('.overlay')).toBeNull();
    }
    document.body.replaceChildren();
    expect(await pickSyncDevice('Übergabe – Zeichnung schicken an')).toBeNull();
    await openSyncConnections();
    await transferDrawing(context);
    expect(document.querySelector('.overlay')).toBeNull();
    expect(Array.from(document.querySelectorAll('.toast'), (t) => t.textContent)).toEqual([notice]);
    expect(invoke).not.toHaveBeenCalled();
  });
});
