// A small in-memory stand-in for the browser's indexed database, for tests of the page database
// without a browser: versions and upgrades, object stores with out-of-line keys, put/get/delete in
// transactions that complete asynchronously, and switches to make opening or a transaction fail.

interface StoredDatabase {
  version: number;
  stores: Map<string, Map<string, unknown>>;
}

type Handler = ((event: Event) => void) | null;

class FakeRequest<T = unknown> {
  result: T = undefined as T;
  error: DOMException | null = null;
  onsuccess: Handler = null;
  onerror: Handler = null;
  onupgradeneeded: Handler = null;
  onblocked: Handler = null;
}

class FakeTransaction {
  error: DOMException | null = null;
  oncomplete: Handler = null;
  onerror: Handler = null;
  onabort: Handler = null;
  constructor(
    private readonly db: StoredDatabase,
    private readonly storeName: string,
    private readonly failWith: DOMException | null,
  ) {}

  objectStore(name: string) {
    if (name !== this.storeName) throw new DOMException(`Store ${name} is not in this transaction`, 'NotFoundError');
    const data = this.db.stores.get(name);
    if (!data) throw new DOMException(`No store ${name}`, 'NotFoundError');
    const run = <T>(work: () => T): FakeRequest<T> => {
      const request = new FakeRequest<T>();
      setTimeout(() => {
        if (this.failWith) {
          request.error = this.failWith;
          this.error = this.failWith;
          request.onerror?.(new Event('error'));
          this.onerror?.(new Event('error'));
          this.onabort?.(new Event('abort'));
          return;
        }
        request.result = work();
        request.onsuccess?.(new Event('success'));
        setTimeout(() => this.oncomplete?.(new Event('complete')), 0);
      }, 0);
      return request;
    };
    return {
      put: (value: unknown, key: string) => run(() => (data.set(key, structuredClone(value)), key)),
      get: (key: string) => run(() => (data.has(key) ? structuredClone(data.get(key)) : undefined)),
      delete: (key: string) => run(() => (data.delete(key), undefined)),
    };
  }
}

export class MemoryIndexedDb {
  readonly databases = new Map<string, StoredDatabase>();
  /** Connections opened and not yet closed. */
  openConnections = 0;
  /** The next `open` fails with this error. */
  failOpen: DOMException | null = null;
  /** Every transaction fails with this error while set. */
  failTransactions: DOMException | null = null;
  /** The next upgrade reports "blocked" instead of going ahead. */
  blockUpgrade = false;

  /** Sets up a database as an older version of the page would have left it. */
  seed(name: string, version: number, stores: Record<string, Record<string, unknown>>): void {
    this.databases.set(name, {
      version,
      stores: new Map(Object.entries(stores).map(([s, entries]) => [s, new Map(Object.entries(entries))])),
    });
  }

  open(name: string, version: number): FakeRequest {
    const request = new FakeRequest();
    setTimeout(() => {
      if (this.failOpen) {
        request.error = this.failOpen;
        this.failOpen = null;
        request.onerror?.(new Event('error'));
        return;
      }
      let db = this.databases.get(name);
      if (db && db.version > version) {
        request.error = new DOMException('Version is lower than the stored one', 'VersionError');
        request.onerror?.(new Event('error'));
        return;
      }
      const upgrading = !db || db.version < version;
      if (upgrading && this.blockUpgrade) {
        this.blockUpgrade = false;
        request.onblocked?.(new Event('blocked'));
        return;
      }
      if (!db) {
        db = { version: 0, stores: new Map() };
        this.databases.set(name, db);
      }
      const stored = db;
      this.openConnections++;
      let closed = false;
      request.result = {
        objectStoreNames: { contains: (s: string) => stored.stores.has(s) },
        createObjectStore: (s: string) => {
          if (stored.stores.has(s)) throw new DOMException(`Store ${s} exists`, 'ConstraintError');
          stored.stores.set(s, new Map());
        },
        transaction: (s: string) => new FakeTransaction(stored, s, this.failTransactions),
        close: () => {
          if (!closed) this.openConnections--;
          closed = true;
        },
      };
      if (upgrading) {
        stored.version = version;
        request.onupgradeneeded?.(new Event('upgradeneeded'));
      }
      request.onsuccess?.(new Event('success'));
    }, 0);
    return request;
  }

  storeContents(name: string, store: string): Map<string, unknown> | undefined {
    return this.databases.get(name)?.stores.get(store);
  }
}
