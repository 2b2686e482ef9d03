import { describe, expect, it } from 'vitest';
import type { Entity } from '../document/entity';
import type { Curve2D } from '../geometry/curve';
import { pickItemsNear, type PickScene } from '../geometry/picking';
import { snapCandidates, type SnapSwitches } from '../snapping/snap-candidates';
import { xyPlane } from '../geometry/plane';
import { DrawingScene, type DrawingSceneItem } from './drawing-scene';
import { layer } from './testing/scene-fixtures';

const allOn: SnapSwitches = {
  enabled: true,
  kinds: { end: true, mid: true, center: true, quadrant: true, near: true, intersection: true, perpendicular: true },
};

describe('picking on the drawing scene through its list of changes', () => {
  it('gives after every update what a fresh index over the same items gives', () => {
    let seed = 3;
    const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 100 - 50;
    const curve = (i: number): Curve2D => {
      const a: [number, number] = [rnd(), rnd()];
      return i % 3 === 0 ? { type: 'circle', center: a, radius: Math.abs(rnd()) / 10 + 0.5 } : { type: 'line', a, b: [a[0] + rnd() / 3, a[1] + rnd() / 3] };
    };
    let serial = 0;
    const entity = (layerId = 'L'): Entity => ({ id: `e${serial}`, layerId, plane: xyPlane, curve: curve(serial++) });
    const moved = (e: Entity): Entity => ({ ...e, curve: curve(serial++) });
    const L = layer('L');
    const H = layer('H');
    let entities: Entity[] = Array.from({ length: 120 }, (_, i) => entity(i % 10 === 0 ? 'H' : 'L'));
    const scene = new DrawingScene();
    scene.update(entities, [L, H]);
    const top = (p: readonly number[]): [number, number] => [p[0], -p[1]];
    pickItemsNear(scene, top, [0, 0], 5);

    let layers = [L, H];
    let deleted: Entity | null = null;
    const onH = () => entities.filter((e) => e.layerId === 'H').length;
    const steps: [string, () => void, () => number][] = [
      ['one entity moved', () => (entities = entities.map((e, i) => (i === 50 ? moved(e) : e))), () => 1],
      ['one entity added', () => (entities = [...entities, entity()]), () => 1],
      ['one entity deleted', () => {
        deleted = entities[7];
        entities = entities.filter((_, i) => i !== 7);
      }, () => 1],
      ['the deleted entity back again, now drawn last', () => (entities = [deleted as Entity, ...entities]), () => 1],
      ['the layer of some entities hidden', () => (layers = [L, { ...H, visible: false }]), onH],
      ['five entities moved', () => (entities = entities.map((e, i) => (i % 23 === 0 ? moved(e) : e))), () => 6],
    ];
    for (const [name, step, changed] of steps) {
      const before = scene.revision;
      step();
      scene.update(entities, layers);
      expect(scene.changesSince(before)?.length, name).toBe(changed());
      const reference: PickScene<DrawingSceneItem> = { drawn: [...scene.drawn], snapsOf: (item) => scene.snapsOf(item) };
      for (let x = -50; x <= 50; x += 10) {
        for (let y = -50; y <= 50; y += 10) {
          const screen: [number, number] = [x, -y];
          const ids = (s: PickScene<DrawingSceneItem>) => pickItemsNear(s, top, screen, 8).map((h) => h.item.entity.id);
          expect(ids(scene), name).toEqual(ids(reference));
          expect(snapCandidates(scene, top, screen, allOn, [0, 0, 0], 8), name).toEqual(snapCandidates(reference, top, screen, allOn, [0, 0, 0], 8));
        }
      }
    }
  });
});
