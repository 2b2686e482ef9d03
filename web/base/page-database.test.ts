import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemoryIndexedDb } from './testing/memory-indexed-db';
import { deleteProjectCopy, getProjectCopy, openPageDatabase, putProjectCopy, runStoreRequest } from './page-database';

let idb: MemoryIndexedDb;

beforeEach(() => {
  idb = new MemoryIndexedDb();
  vi.stubGlobal('indexedDB', idb);
});
afterEach(() => vi.unstubAllGlobals());

describe('page database', () => {
  it('creates the three stores at version 3', async () => {
    const db = await openPageDatabase();
    db.close();
    const stored = idb.databases.get('pramo-cad')!;
    expect(stored.version).toBe(3);
    expect([...stored.stores.keys()].sort()).toEqual(['projekte', 'schriften', 'sicherungen']);
  });

  it('a database of an older version gains the missing stores and keeps the data of the others', async () => {
    const font = new Uint8Array([1, 2, 3]).buffer;
    idb.seed('pramo-cad', 2, { projekte: { p1: new Uint8Array([7, 7]) }, schriften: { f1: font } });
    expect(await getProjectCopy('p1')).toEqual(new Uint8Array([7, 7]));
    expect(idb.databases.get('pramo-cad')!.version).toBe(3);
    expect(idb.storeContents('pramo-cad', 'sicherungen')?.size).toBe(0);
    expect(await runStoreRequest('schriften', 'readonly', (s) => s.get('f1'))).toEqual(font);
  });

  it('opens and closes its own connection for every request, also when it fails', async () => {
    await putProjectCopy('p', new Uint8Array([1]));
    expect(idb.openConnections).toBe(0);
    idb.failTransactions = new DOMException('Quota', 'QuotaExceededError');
    await expect(runStoreRequest('projekte', 'readwrite', (s) => s.put(new Uint8Array(1), 'q'))).rejects.toThrow('Quota');
    expect(idb.openConnections).toBe(0);
  });

  it.each([
    ['no indexed database at all', () => vi.stubGlobal('indexedDB', undefined), 'Speicher nicht verfügbar'],
    ['an open error', () => (idb.failOpen = new DOMException('private mode', 'InvalidStateError')), 'private mode'],
    ['a blocked upgrade', () => (idb.blockUpgrade = true), 'Speicher nicht verfügbar'],
  ])('rejects on %s, and the project-copy helpers swallow it', async (_what, breakIt, message) => {
    breakIt();
    await expect(openPageDatabase()).rejects.toThrow(message);
    breakIt();
    expect(await getProjectCopy('p')).toBeNull();
    breakIt();
    await expect(putProjectCopy('p', new Uint8Array(1))).resolves.toBeUndefined();
    breakIt();
    await expect(deleteProjectCopy('p')).resolves.toBeUndefined();
  });

  it('reads back a copy as bytes, and a stored value of another kind as null', async () => {
    await putProjectCopy('a', new Uint8Array([5, 6]));
    expect(await getProjectCopy('a')).toEqual(new Uint8Array([5, 6]));
    await runStoreRequest('projekte', 'readwrite', (s) => s.put('not bytes', 'b'));
    expect(await getProjectCopy('b')).toBeNull();
    expect(await getProjectCopy('missing')).toBeNull();
    await deleteProjectCopy('a');
    expect(await getProjectCopy('a')).toBeNull();
  });
});
