// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { addRecentBrush, addRecentTool, loadRecentBrushes, loadRecentTools } from './recent-lists';

describe('recent tools and brushes', () => {
  beforeEach(() => localStorage.clear());

  it('keep at most 6 ids, most recent first, and skip sketching helpers', () => {
    for (const id of ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'sketch', 'details', 'objectInfo', 'brush-felt', 'c']) addRecentTool(id);
    expect(loadRecentTools()).toEqual(['c', 'g', 'f', 'e', 'd', 'b']);
  });

  it('write nothing when the id is already in front', () => {
    addRecentBrush('felt');
    const spy = vi.spyOn(Storage.prototype, 'setItem');
    addRecentBrush('felt');
    expect(spy).not.toHaveBeenCalled();
    spy.mockRestore();
    expect(loadRecentBrushes()).toEqual(['felt']);
  });

  it('read a stored value that is not a list of texts as what it holds of texts', () => {
    localStorage.setItem('pramo.cad.recentTools', '{"a":1}');
    expect(loadRecentTools()).toEqual([]);
    localStorage.setItem('pramo.cad.recentTools', '["line", 3, null, "arc"]');
    expect(loadRecentTools()).toEqual(['line', 'arc']);
  });
});
