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

async function loadFromPage(): Promise<RhinoModule> {
  try {
    // The WebAssembly is fetched by us and instantiated from its bytes: the host's
    // fetch shim serves app files but cannot stream them into the compiler.
    const [factory, wasm] = await Promise.all([
      import('rhino3dm/rhino3dm.module.js').then((m) => m.default),
      fetch(wasmUrl).then((r) => {
        if (!r.ok) throw new Error(`${r.status} ${wasmUrl}`);
        return r.arrayBuffer();
      }),
    ]);
    return await factory({ wasmBinary: new Uint8Array(wasm) });
  } catch (e) {
    throw new Error(rhinoLoadFailedText + (e instanceof Error ? e.message : String(e)));
  }
}

export const loadRhino3dm: () => Promise<RhinoModule> = sharedLoader(loadFromPage);
