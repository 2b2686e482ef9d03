// The page's indexed database: bulk binary data that does not belong in local storage (in-app project
// copies, user fonts, backups). Every request opens its own connection and closes it again, so no
// connection is held while the page runs (and none blocks a later upgrade).

export const pageDatabaseName = 'pramo-cad';
export const pageDatabaseVersion = 3;

/** Keys are given on each put: project id, font id, project id. */
export type StoreName = 'projekte' | 'schriften' | 'sicherungen';
export const storeNames: readonly StoreName[] = ['projekte', 'schriften', 'sicherungen'];

const unavailable = 'Speicher nicht verfügbar';

/** Opens the database, creating whichever stores are missing; existing stores keep their data. */
export function openPageDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === 'undefined' || !indexedDB) {
      reject(new Error(unavailable));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(pageDatabaseName, pageDatabaseVersion);
    } catch (error) {
      reject(error instanceof Error ? error : new Error(unavailable));
      return;
    }
    let gaveUp = false;
    request.onupgradeneeded = () => {
      const db = request.result;
      for (const name of storeNames) {
        if (!db.objectStoreNames.contains(name)) db.createObjectStore(name);
      }
    };
    request.onsuccess = () => {
      if (gaveUp) {
        // The caller was already told the database is unavailable; do not leak the late connection.
        request.result.close();
        return;
      }
      resolve(request.result);
    };
    request.onerror = () => reject(request.error ?? new Error(unavailable));
    request.onblocked = () => {
      // Another tab holds an older version open; waiting could take forever.
      gaveUp = true;
      reject(new Error(unavailable));
    };
  });
}

/**
 * Runs the one request that `makeRequest` issues on `storeName` in its own transaction and connection.
 * Resolves with the request's result once the transaction has completed; rejects with the
 * transaction's error, else the request's error, else "Speicher nicht verfügbar".
 */
export async function runStoreRequest<T>(
  storeName: StoreName,
  mode: 'readonly' | 'readwrite',
  makeRequest: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const db = await openPageDatabase();
  try {
    return await new Promise<T>((resolve, reject) => {
      let request: IDBRequest<T> | null = null;
      const fail = (tx: IDBTransaction) => reject(tx.error ?? request?.error ?? new Error(unavailable));
      try {
        const tx = db.transaction(storeName, mode);
        tx.oncomplete = () => resolve(request ? request.result : (undefined as T));
        tx.onerror = () => fail(tx);
        tx.onabort = () => fail(tx);
        request = makeRequest(tx.objectStore(storeName));
      } catch (error) {
        reject(error instanceof Error ? error : new Error(unavailable));
      }
    });
  } finally {
    db.close();
  }
}

/** Stores the in-app copy of a project; failures are ignored (the copy is a convenience). */
export async function putProjectCopy(projectId: string, bytes: Uint8Array): Promise<void> {
  try {
    await runStoreRequest('projekte', 'readwrite', (store) => store.put(bytes, projectId));
  } catch {
    // Without a copy the project can still be opened from its file.
  }
}

/** The in-app copy, or null when there is none, it is not a byte array, or the database fails. */
export async function getProjectCopy(projectId: string): Promise<Uint8Array | null> {
  try {
    const value: unknown = await runStoreRequest('projekte', 'readonly', (store) => store.get(projectId));
    return value instanceof Uint8Array ? value : null;
  } catch {
    return null;
  }
}

/** Deletes the in-app copy; failures are ignored and not retried. */
export async function deleteProjectCopy(projectId: string): Promise<void> {
  try {
    await runStoreRequest('projekte', 'readwrite', (store) => store.delete(projectId));
  } catch {
    // A stale copy only takes space.
  }
}
