import { describe, expect, it } from 'vitest';
import { seededRandom } from '../geometry/testing/curve-fixtures';
import { ItemBoxIndex } from './item-box-index';

type Box = [number, number, number, number, number, number];

describe('ItemBoxIndex', () => {
  it('finds what a scan of every held box finds, while a large build is spread over slices and items come and go', () => {
    const rnd = seededRandom(5);
    const boxOf = new Map<number, Box>();
    const index = new ItemBoxIndex<number>();
    let next = 0;
    const add = () => {
      const [x, y] = [rnd() * 1000, rnd() * 600];
      const b: Box = [x, y, 0, x + rnd() * 20, y + rnd() * 20, 0];
      const item = next++;
      boxOf.set(item, b);
      index.add(item, b);
    };
    const remove = () => {
      const held = [...boxOf.keys()];
      const item = held[Math.floor(rnd() * held.length)];
      boxOf.delete(item);
      index.remove(item);
    };
    const ask = (when: string) => {
      const [x, y, w] = [rnd() * 1000, rnd() * 600, 5 + rnd() * 100];
      const overlaps = (b: ArrayLike<number>, at: number) => b[at] <= x + w && b[at + 3] >= x && b[at + 1] <= y + w && b[at + 4] >= y;
      const scan = [...boxOf].filter(([, b]) => overlaps(b, 0)).map(([i]) => i).sort((a, b) => a - b);
      expect(index.within(overlaps).sort((a, b) => a - b), when).toEqual(scan);
      expect(index.size, when).toBe(boxOf.size);
    };
    // A large drawing loaded at once: taken in by one build, which idle slices of no time at all take step by step.
    for (let i = 0; i < 20000; i++) add();
    let slices = 0;
    while (!index.prepare(0)) {
      slices++;
      // Edits while the build goes on: removed items of the build, new ones, slots freed and taken again.
      if (slices % 3 === 0) for (let k = 0; k < 40; k++) remove();
      if (slices % 5 === 0) for (let k = 0; k < 30; k++) add();
    }
    expect(slices).toBeGreaterThan(5);
    ask('after the sliced build');
    // Then edits one by one, questions in between, with a question in the middle of a build.
    for (let round = 0; round < 200; round++) {
      if (rnd() < 0.5) add();
      else remove();
      if (round % 10 === 0) ask(`round ${round}`);
    }
    // Emptied and loaded again: a build anew, asked before any slice.
    for (const item of [...boxOf.keys()]) {
      boxOf.delete(item);
      index.remove(item);
    }
    ask('emptied');
    for (let i = 0; i < 5000; i++) add();
    index.prepare(0);
    remove();
    ask('asked while a build is under way');
  });
});
