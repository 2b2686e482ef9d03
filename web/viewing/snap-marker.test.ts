// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../geometry/vec';
import { SnapMarker } from './snap-marker';
import type { ScreenPoint } from './viewport-scene';

/** A projection that puts world (x, y) at pixels (x, y), and nothing of x < 0 on view. */
const toScreen = (_slot: number, p: Vec3): ScreenPoint | null => (p[0] < 0 ? null : [p[0], p[1]]);

function watchWrites(el: HTMLElement): () => string[] {
  const seen: string[] = [];
  const observer = new MutationObserver((records) => {
    for (const r of records) seen.push(r.type === 'attributes' ? (r.attributeName ?? '') : 'text');
  });
  observer.observe(el, { attributes: true, childList: true, characterData: true, subtree: true });
  return () => {
    seen.push(...observer.takeRecords().map((r) => (r.type === 'attributes' ? (r.attributeName ?? '') : 'text')));
    const out = seen.splice(0);
    return out;
  };
}

describe('snap marker', () => {
  it('shows the snap point and its name, hides for a free cursor, a point off view and no cursor', () => {
    const marker = new SnapMarker();
    const state = () => [marker.element.style.display, marker.element.style.transform, marker.element.dataset.kind ?? '', marker.label.textContent];
    expect(state()[0]).toBe('none');
    marker.follow({ slot: 0, point: [10, 20, 0], snap: 'end' });
    marker.place(toScreen);
    expect(state()).toEqual(['', 'translate(10px, 20px)', 'end', 'Endpunkt']);
    marker.follow({ slot: 0, point: [12, 20, 0], snap: 'grid' });
    marker.place(toScreen);
    expect(state()).toEqual(['', 'translate(12px, 20px)', 'grid', '']);
    marker.follow({ slot: 0, point: [12, 20, 0], snap: null });
    marker.place(toScreen);
    expect(state()[0]).toBe('none');
    marker.follow({ slot: 0, point: [-5, 20, 0], snap: 'end' });
    marker.place(toScreen);
    expect(state()[0]).toBe('none');
    marker.follow({ slot: 0, point: [10, 20, 0], snap: 'end' });
    marker.place(toScreen);
    marker.follow(null);
    expect(state()[0]).toBe('none');
    marker.place(toScreen);
    expect(state()[0]).toBe('none');
  });

  it('writes to the page only what changed between placements', async () => {
    const marker = new SnapMarker();
    document.body.append(marker.element);
    const writes = watchWrites(marker.element);
    marker.follow({ slot: 0, point: [10, 20, 0], snap: 'end' });
    marker.place(toScreen);
    await Promise.resolve();
    expect(writes().length).toBeGreaterThan(0);
    marker.place(toScreen);
    marker.follow({ slot: 0, point: [10, 20, 0], snap: 'end' });
    marker.place(toScreen);
    await Promise.resolve();
    expect(writes()).toEqual([]);
    marker.follow({ slot: 0, point: [11, 20, 0], snap: 'end' });
    marker.place(toScreen);
    await Promise.resolve();
    expect(writes()).toEqual(['style']);
    marker.follow({ slot: 0, point: [11, 20, 0], snap: null });
    marker.place(toScreen);
    marker.place(toScreen);
    await Promise.resolve();
    expect(writes()).toEqual(['style']);
  });
});
