// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryIndexedDb } from './testing/memory-indexed-db';
import { getProjectCopy, putProjectCopy } from './page-database';
import { loadRecentList, removeRecentEntry, samePath, saveRecentList, type RecentEntry } from './recent-projects';

let idb: MemoryIndexedDb;
const entry = (id: string, path: string | null = `/home/ana/${id}.prcad`, thumbnail: string | null = `data:image/png;base64,${id}`): RecentEntry => ({
  id,
  name: id,
  path,
  openedAt: '2026-03-10T12:00:00.000Z',
  thumbnail,
  widthMm: 600,
  depthMm: 400,
});
const ids = () => loadRecentList().map((e) => e.id);

/** Local storage over a copy of the current one that refuses values `fits` rejects, as a full storage does. */
function fullStorage(fits: (value: string) => boolean) {
  const held = new Map(Object.entries(localStorage));
  vi.stubGlobal('localStorage', {
    getItem: (k: string) => held.get(k) ?? null,
    setItem: (k: string, v: string) => {
      if (!fits(v)) throw new DOMException('full', 'QuotaExceededError');
      held.set(k, v);
    },
  });
}

beforeEach(() => {
  idb = new MemoryIndexedDb();
  vi.stubGlobal('indexedDB', idb);
});
afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('loadRecentList', () => {
  it.each([
    ['a record', '{"id":"a"}'],
    ['a number', '12'],
    ['invalid JSON', '[{'],
  ])('reads %s as an empty list', (_what, stored) => {
    localStorage.setItem('pramo.cad.recent', stored);
    expect(loadRecentList()).toEqual([]);
  });

  it('drops elements that are not records with a text id', () => {
    localStorage.setItem('pramo.cad.recent', JSON.stringify([{ id: 'a' }, { id: 3 }, null, 'b', [1], { name: 'x' }]));
    expect(ids()).toEqual(['a']);
  });
});

describe('saveRecentList', () => {
  it('puts the entry first and replaces an older entry of the same project', async () => {
    await saveRecentList(entry('a'));
    await saveRecentList(entry('b'));
    await saveRecentList({ ...entry('a'), name: 'neu' });
    expect(ids()).toEqual(['a', 'b']);
    expect(loadRecentList()[0].name).toBe('neu');
  });

  it('a thirteenth project drops the oldest entry and deletes its in-app copy', async () => {
    for (let i = 1; i <= 12; i++) await saveRecentList(entry(`p${i}`));
    await putProjectCopy('p1', new Uint8Array([1]));
    await putProjectCopy('p2', new Uint8Array([2]));
    await saveRecentList(entry('p13'));
    expect(ids()).toHaveLength(12);
    expect(ids()[0]).toBe('p13');
    expect(ids()).not.toContain('p1');
    expect(await getProjectCopy('p1')).toBeNull();
    expect(await getProjectCopy('p2')).toEqual(new Uint8Array([2]));
  });

  it('on Linux keeps two files whose paths differ only in letter case apart, and merges the same path', async () => {
    await saveRecentList(entry('a', '/home/ana/Plan.prcad'));
    await putProjectCopy('a', new Uint8Array([1]));
    await saveRecentList(entry('b', '/home/ana/plan.prcad'));
    expect(ids()).toEqual(['b', 'a']);
    expect(await getProjectCopy('a')).toEqual(new Uint8Array([1]));
    await saveRecentList(entry('c', '/home/ana/plan.prcad'));
    expect(ids()).toEqual(['c', 'a']);
  });

  it('with Windows path rules one file under two spellings gives one entry', async () => {
    await saveRecentList(entry('a', 'C:\\Users\\Ana\\Plan.prcad'), true);
    await putProjectCopy('a', new Uint8Array([1]));
    await saveRecentList(entry('b', 'c:/users/ana/plan.PRCAD'), true);
    expect(ids()).toEqual(['b']);
    expect(await getProjectCopy('a')).toBeNull();
  });

  it('entries without a path never merge by path', async () => {
    await saveRecentList(entry('a', null));
    await saveRecentList(entry('b', null));
    expect(ids()).toEqual(['b', 'a']);
  });

  it('when the list does not fit, stores it again with only the newest thumbnail', async () => {
    await saveRecentList(entry('a'));
    await saveRecentList(entry('b'));
    fullStorage((value) => !value.includes('base64,a'));
    await saveRecentList(entry('c'));
    expect(loadRecentList().map((e) => [e.id, e.thumbnail])).toEqual([
      ['c', 'data:image/png;base64,c'],
      ['b', null],
      ['a', null],
    ]);
  });

  it('when even that fails, the old list and its copies stay', async () => {
    for (let i = 1; i <= 12; i++) await saveRecentList(entry(`p${i}`));
    await putProjectCopy('p1', new Uint8Array([1]));
    fullStorage(() => false);
    await saveRecentList(entry('p13'));
    expect(ids()).toContain('p1');
    expect(ids()).not.toContain('p13');
    expect(await getProjectCopy('p1')).toEqual(new Uint8Array([1]));
  });
});

describe('removeRecentEntry', () => {
  it('takes the entry off the list and deletes its copy', async () => {
    await saveRecentList(entry('a'));
    await saveRecentList(entry('b'));
    await putProjectCopy('a', new Uint8Array([1]));
    await removeRecentEntry('a');
    expect(ids()).toEqual(['b']);
    expect(await getProjectCopy('a')).toBeNull();
  });
});

describe('samePath', () => {
  it.each([
    ['/a/B.prcad', '/a/B.prcad', false, true],
    ['/a/B.prcad', '/a/b.prcad', false, false],
    ['/a\\b.prcad', '/a/b.prcad', false, false],
    ['C:\\A\\b.prcad', 'c:/a/B.prcad', true, true],
    ['content://x/Doc%2FA', 'content://x/doc%2Fa', true, false],
  ])('%j and %j with case folding %s: %s', (a, b, fold, same) => {
    expect(samePath(a, b, fold)).toBe(same);
  });
});
