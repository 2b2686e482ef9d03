// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ShapeCache } from '../kernel/shape-cache';
import { createProject } from '../project/project-document';
import { sampleDrawing } from '../project/testing/project-fixtures';
import { readProjectZip, writeProjectZip } from '../project/project-zip';
import type { LiveScene } from './live-change';
import { closeLiveView, isLiveViewOpen, LiveViewer, openLiveView, updateLiveView } from './live-viewer';
import type { LiveStream } from './sync-service';
import type { LiveCamera } from './sync-records';

function fakeCache(): ShapeCache {
  return { ensure: vi.fn(), display: () => undefined, onReady: null } as unknown as ShapeCache;
}

/** A scene as the service holds it after reading a sender's project file. */
function sceneBytes(): LiveScene {
  const doc = createProject({ name: 'Regal', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
  doc.drawing = sampleDrawing();
  const read = readProjectZip(writeProjectZip(doc));
  return { data: read.data, drawing: read.drawing };
}

function stream(extra: Partial<LiveStream> = {}): LiveStream {
  return { from: { id: 'tab', name: 'Tablet', ip: '10.0.0.5', port: 47811, platform: 'android' }, name: '', scene: null, cam: null, ended: false, ...extra };
}

const cam = (extra: Partial<LiveCamera> = {}): LiveCamera => ({
  kind: 'top',
  target: [5, 6, 0],
  azimuth: 0,
  elevation: Math.PI / 2,
  distance: 1000,
  orthoHeight: 321,
  mode: 'wireframe',
  bg: '#f0f0f0',
  ctrl: true,
  ...extra,
});

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  closeLiveView();
  document.body.replaceChildren();
});

describe('live viewer', () => {
  it('waits for the drawing, shows it, and shows the end', () => {
    const s = stream({ cam: cam() });
    const cache = fakeCache();
    const viewer = new LiveViewer(s, () => undefined, cache);
    expect(viewer.title.textContent).toBe('Handy „Tablet“');
    expect(viewer.state.textContent).toBe('live');
    expect(viewer.hint.hidden).toBe(false);
    expect(viewer.hint.textContent).toBe('Warte auf die Zeichnung …');

    const update = vi.spyOn(viewer.drawing, 'update');
    s.scene = sceneBytes();
    s.name = 'Regal';
    viewer.show(s, 'scene');
    expect(update).toHaveBeenCalledTimes(1);
    expect(update.mock.calls[0][0]).toHaveLength(sampleDrawing().entities.length);
    expect(vi.mocked(cache.ensure).mock.calls[0][0]).toHaveLength(sampleDrawing().bodies.length);
    expect(viewer.title.textContent).toBe('Handy „Tablet“ · Regal');
    expect(viewer.hint.hidden).toBe(true);

    s.ended = true;
    viewer.show(s, 'end');
    expect(viewer.state.textContent).toBe('beendet');
    expect(viewer.state.classList.contains('off')).toBe(true);
    expect(viewer.hint.hidden).toBe(false);
    expect(viewer.hint.textContent).toBe('Live-Sync wurde am anderen Gerät beendet.');
    // Ended by silence: the hint does not claim the other device said so.
    viewer.show({ ...s, silent: true }, 'end');
    expect(viewer.state.textContent).toBe('beendet');
    expect(viewer.hint.textContent).toBe('Vom anderen Gerät kommt nichts mehr – Live-Sync beendet.');
    viewer.dispose();
  });

  it('keeps the previous drawing when a scene cannot be read and says so', () => {
    const s = stream({ scene: sceneBytes() });
    const viewer = new LiveViewer(s, () => undefined, fakeCache());
    const before = viewer.drawingState;
    viewer.show({ ...s, unreadable: true }, 'scene');
    expect(viewer.drawingState).toBe(before);
    expect(viewer.hint.hidden).toBe(false);
    expect(viewer.hint.textContent).toBe('Zeichnung konnte nicht gelesen werden.');
    viewer.dispose();
  });

  it('with a view chosen here, fits the first drawing once it is all in, and no later one', async () => {
    localStorage.setItem('pramo.cad.liveAppControl', 'false');
    vi.useFakeTimers();
    try {
      const viewer = new LiveViewer(stream(), () => undefined, fakeCache());
      const fit = vi.spyOn(viewer.viewport, 'zoomExtents');
      // Many records: the drawing goes in by portions, the fit waits for the last one.
      const big = sceneBytes();
      const many = Array.from({ length: 3000 }, (_, i) => ({ ...big.drawing.entities[0], id: `s${i}` }));
      viewer.show(stream({ scene: { ...big, drawing: { ...big.drawing, entities: many } } }), 'scene');
      expect(fit).not.toHaveBeenCalled();
      // A newer scene while the first is going in takes the feed over, and the fit with it.
      viewer.show(stream({ scene: { ...big, drawing: { ...big.drawing, entities: [...many, { ...many[0], id: 'neu' }] } } }), 'scene');
      await vi.runAllTimersAsync();
      expect(fit).toHaveBeenCalledTimes(1);
      viewer.show(stream({ scene: sceneBytes() }), 'scene');
      await vi.runAllTimersAsync();
      expect(fit).toHaveBeenCalledTimes(1);
      viewer.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it('follows the sender’s camera and takes its App-Control switch once per change', () => {
    const s = stream();
    const viewer = new LiveViewer(s, () => undefined, fakeCache());
    const slot = viewer.viewport.slots[0];
    viewer.applyView(cam());
    expect(slot.cam.def.kind).toBe('top');
    expect(slot.mode).toBe('wireframe');
    expect(slot.cam.orthoHeight).toBe(321);
    expect(slot.cam.target.toArray()).toEqual([5, 6, 0]);
    expect(viewer.root.classList.contains('light')).toBe(true);
    // The keep-alive repeats a still camera: no frame for it; a move gets one.
    const render = vi.spyOn(viewer.viewport, 'requestRender');
    viewer.applyView(cam());
    expect(render).not.toHaveBeenCalled();
    viewer.applyView(cam({ target: [5, 7, 0] }));
    expect(render).toHaveBeenCalledTimes(1);

    viewer.applyView(cam({ ctrl: false, orthoHeight: 500 }));
    expect(viewer.appControl).toBe(false);
    expect(slot.cam.def.kind).toBe('perspective'); // the own view
    expect(slot.mode).toBe('rendered');

    viewer.setAppControl(true); // by hand
    expect(slot.cam.orthoHeight).toBe(500); // jumps to the last received camera
    viewer.applyView(cam({ ctrl: false, orthoHeight: 600 }));
    expect(viewer.appControl).toBe(true); // the sender did not switch again
    expect(slot.cam.orthoHeight).toBe(600);

    viewer.setAppControl(false);
    viewer.applyView(cam({ ctrl: false, orthoHeight: 700 }));
    expect(slot.cam.def.kind).toBe('perspective');
    viewer.setAppControl(true);
    expect(slot.cam.orthoHeight).toBe(700);
    expect(localStorage.getItem('pramo.cad.liveAppControl')).toBe('true');
    viewer.dispose();
  });

  it('offers the own view kinds and display modes while App-Control is off', () => {
    localStorage.setItem('pramo.cad.liveAppControl', 'false');
    const viewer = new LiveViewer(stream(), () => undefined, fakeCache());
    expect(viewer.appBtn.textContent).toBe('App-Control aus');
    expect(viewer.appBtn.getAttribute('aria-pressed')).toBe('false');
    const buttons = Array.from(viewer.controls.querySelectorAll<HTMLButtonElement>('.live-view-btn'));
    expect(buttons.map((b) => b.textContent)).toEqual(['Perspektive', 'Oben', 'Vorne', 'Rechts', 'Links']);
    expect(viewer.controls.querySelectorAll('.live-select option')).toHaveLength(7);
    buttons[1].click();
    expect(viewer.viewport.slots[0].cam.def.kind).toBe('top');
    expect(JSON.parse(localStorage.getItem('pramo.cad.liveOwnView') ?? '{}')).toEqual({ mode: 'rendered', kind: 'top' });
    const select = viewer.controls.querySelector<HTMLSelectElement>('.live-select') as HTMLSelectElement;
    select.value = 'paper';
    select.dispatchEvent(new Event('change'));
    expect(viewer.viewport.slots[0].mode).toBe('paper');
    (viewer.appBtn as HTMLButtonElement).click();
    expect(viewer.controls.hidden).toBe(true);
    expect(viewer.controls.childElementCount).toBe(0);
    viewer.dispose();
  });

  it('one viewer at a time; Escape and the close button close it', () => {
    openLiveView(stream());
    openLiveView(stream({ name: 'Zweite' }));
    expect(document.querySelectorAll('.live-viewer')).toHaveLength(1);
    expect(document.querySelector('.live-title')?.textContent).toBe('Handy „Tablet“ · Zweite');
    updateLiveView(stream({ ended: true }), 'end');
    expect(document.querySelector('.live-state')?.textContent).toBe('beendet');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    expect(isLiveViewOpen()).toBe(false);
    expect(document.querySelector('.live-viewer')).toBeNull();

    openLiveView(stream());
    (document.querySelector('.live-viewer [title="Live-Ansicht schließen (Esc)"]') as HTMLButtonElement).click();
    expect(isLiveViewOpen()).toBe(false);
  });
});
