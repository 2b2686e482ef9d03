import { describe, expect, it } from 'vitest';
import { listChanges } from './list-changes';

const r = (name: string) => ({ name });
const [a, b, c, d, e, x, y] = ['a', 'b', 'c', 'd', 'e', 'x', 'y'].map(r);
const names = (list: readonly { name: string }[]) => list.map((v) => v.name).join('');

describe('listChanges', () => {
  it.each([
    ['nothing', [a, b, c], [a, b, c], '', '', false],
    ['one replaced', [a, b, c], [a, x, c], 'b', 'x', false],
    ['two far apart replaced', [a, b, c, d, e], [x, b, c, d, y], 'ae', 'xy', false],
    ['appended', [a, b], [a, b, x, y], '', 'xy', false],
    ['removed in the middle', [a, b, c, d], [a, d], 'bc', '', false],
    ['removed and added', [a, b, c, d], [a, c, d, x], 'b', 'x', false],
    ['moved to the end', [a, b, c, d], [a, c, d, b], '', '', true],
    ['swapped', [a, b, c], [a, c, b], '', '', true],
    ['removed around a kept one', [a, b, c, d], [c, x, d], 'ab', 'x', false],
    ['moved and replaced', [a, b, c], [c, a, x], 'b', 'x', true],
    ['from empty', [], [a, b], '', 'ab', false],
    ['to empty', [a, b], [], 'ab', '', false],
  ])('%s', (_name, prev, next, gone, came, reordered) => {
    const ch = listChanges(prev, next);
    expect([names(ch.gone), names(ch.came), ch.reordered]).toEqual([gone, came, reordered]);
  });
});
