// The rhino3dm library (openNURBS in WebAssembly, several megabytes) is loaded
// on the first 3DM export or import and then kept while the page runs.
import type { RhinoModule } from 'rhino3dm';
import wasmUrl from 'rhino3dm/rhino3dm.wasm?url';

export const rhinoLoadFailedText = 'Das 3DM-Modul konnte nicht geladen werden: ';

/**
 * A loader that shares one load among all callers and forgets a failed one,
 * so the next call tries again.
 */
export function sharedLoader<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    if (!pending) {
      const attempt = load();
      pending = attempt;
      attempt.catch(() => {
        if (pending === attempt) pending = null;
      });
    }
    return pending;
  };
}

/** The library's WebAssembly as bytes (fetched once): a worker is handed them instead of fetching. */
export const rhinoWasm: () => Promise<Uint8Array> = sharedLoader(async () => {
  try {
    // The WebAssembly is fetched by us and instantiated from its bytes: the host's
    // fetch shim serves app files but cannot stream them into the compiler.
    const r = await fetch(wasmUrl);
    if (!r.ok) throw new Error(`${r.status} ${wasmUrl}`);
    return new Uint8Array(await r.arrayBuffer());
  } catch (e) {
    throw new Error(rhinoLoadFailedText + (e instanceof Error ? e.message : String(e)));
  }
});

/** The library instantiated from its WebAssembly bytes. */
export async function rhinoFromWasm(wasm: Uint8Array): Promise<RhinoModule> {
  try {
    const factory = (await import('rhino3dm/rhino3dm.module.js')).default;
    return await factory({ wasmBinary: wasm });
  } catch (e) {
    throw new Error(rhinoLoadFailedText + (e instanceof Error ? e.message : String(e)));
  }
}

export const loadRhino3dm: () => Promise<RhinoModule> = sharedLoader(async () => rhinoFromWasm(await rhinoWasm()));
