// Maps the document's bodies to kernel shapes and to what the body scene draws. Bodies with equal
// BREP text share one kernel shape and one display, so undo, redo and unchanged copies cost the
// kernel nothing; a shape is released once no body record (in the document, its history or
// anywhere else) refers to it any more. After the kernel died and was started again, every handle
// is forgotten and loaded again from the BREP text when it is next needed.
import type { Body } from '../document/body';
import { xfIsIdentity } from '../geometry/transform';
import { type BodyDisplayData, imageDisplayData, toDisplayData } from './body-display';
import type { GeometryWorkerClient } from './geometry-worker-client';
import { kernelCrashText, type LoadedShape, type ShapeId, type ShapeMesh, type ShapeOutput } from './protocol';

export interface ShapeCacheEntry {
  /** The kernel shape; absent until a load or an adoption (and again after a kernel restart). */
  shape?: Promise<ShapeId>;
  display?: BodyDisplayData;
  loading?: Promise<void>;
  /** The message of the last failed load. */
  error?: string;
}

/** What the cache needs of a finalization registry; tests hand in one they can drive. */
export interface ReleaseRegistry {
  register(target: object, held: ShapeId): void;
}

export type ReleaseRegistryFactory = (release: (id: ShapeId) => void) => ReleaseRegistry;

const realRegistry: ReleaseRegistryFactory = (release) => new FinalizationRegistry<ShapeId>(release);

export const notLoadedText = 'Körper nicht geladen.';

type GeometryKey = string | object;

// Per entry: the restart generation its load started in, and whether a load already was tried
// again after a crash (a body whose text itself kills the kernel must not do so for ever).
interface LoadMark {
  generation: number;
  retriedAfterCrash: boolean;
}

export class ShapeCache {
  readonly entries = new WeakMap<Body, ShapeCacheEntry>();
  readonly byGeom = new Map<GeometryKey, WeakRef<ShapeCacheEntry>>();
  placed = new WeakMap<Body, Promise<ShapeId>>();
  readonly registry: ReleaseRegistry;
  onReady: (() => void) | null = null;
  onError: ((text: string) => void) | null = null;
  readonly expected = new Map<string, { id: ShapeId; mesh: ShapeMesh }>();
  // Outputs whose BREP text was expected twice in one commit: only one can be adopted, the other
  // shares its entry, so the spare handle is released with the unclaimed ones.
  private readonly spare: ShapeId[] = [];
  private readonly live = new Set<WeakRef<ShapeCacheEntry>>();
  private readonly marks = new WeakMap<ShapeCacheEntry, LoadMark>();
  private generation = 0;
  // The kernel client outlives every workspace; its restart listener would keep this cache, and
  // through onReady the whole workspace, alive after the workspace closed.
  private readonly offRestart: () => void;

  constructor(
    readonly geo: GeometryWorkerClient,
    createRegistry: ReleaseRegistryFactory = realRegistry,
  ) {
    this.registry = createRegistry((id) => {
      this.geo.call('release', [id]).catch(() => undefined);
    });
    this.offRestart = geo.onRestart(() => this.forgetKernelShapes());
  }

  /** Stops listening to the kernel client; the cache is of no more use afterwards. */
  dispose(): void {
    this.offRestart();
    this.onReady = null;
    this.onError = null;
  }

  private static keyOf(body: Body): GeometryKey | undefined {
    if (body.kind === 'solid') return body.brep;
    if (body.kind === 'image') return body.image;
    return body.mesh;
  }

  entry(body: Body): ShapeCacheEntry {
    const known = this.entries.get(body);
    if (known) return known;
    const key = ShapeCache.keyOf(body);
    let entry: ShapeCacheEntry | undefined;
    const output = body.kind === 'solid' && body.brep ? this.expected.get(body.brep) : undefined;
    if (output && body.brep) {
      this.expected.delete(body.brep);
      entry = { shape: Promise.resolve(output.id), display: toDisplayData(output.mesh) };
      this.registry.register(entry, output.id);
    } else if (key !== undefined) {
      entry = this.byGeom.get(key)?.deref();
    }
    if (!entry) entry = {};
    this.entries.set(body, entry);
    if (key !== undefined) {
      const ref = new WeakRef(entry);
      this.byGeom.set(key, ref);
      this.live.add(ref);
    }
    return entry;
  }

  display(body: Body): BodyDisplayData | undefined {
    if (body.kind === 'image') {
      if (!body.image) return undefined;
      const entry = this.entry(body);
      entry.display ??= imageDisplayData(body.image.w, body.image.h);
      return entry.display;
    }
    if (body.kind === 'mesh') {
      if (!body.mesh) return undefined;
      const entry = this.entry(body);
      entry.display ??= { positions: body.mesh.positions, indices: body.mesh.indices, edges: [] };
      return entry.display;
    }
    const own = this.entries.get(body)?.display;
    if (own) return own;
    return body.brep !== undefined ? this.byGeom.get(body.brep)?.deref()?.display : undefined;
  }

  /** Starts loading every solid that has no display data, no running load and no failed load. */
  ensure(bodies: readonly Body[]): void {
    for (const [key, ref] of this.byGeom) if (!ref.deref()) this.byGeom.delete(key);
    for (const ref of this.live) if (!ref.deref()) this.live.delete(ref);
    for (const body of bodies) {
      if (body.kind !== 'solid' || !body.brep) continue;
      const entry = this.entry(body);
      if (!entry.display && !entry.loading && entry.error === undefined) void this.load(body, entry);
    }
  }

  load(body: Body, entry: ShapeCacheEntry): Promise<void> {
    const mark = this.marks.get(entry) ?? { generation: this.generation, retriedAfterCrash: false };
    mark.generation = this.generation;
    this.marks.set(entry, mark);
    const call = this.geo.call<LoadedShape>('load', body.brep);
    const shape = call.then((loaded) => loaded.id);
    shape.catch(() => undefined); // the failure is reported below
    entry.shape = shape;
    const loading = call.then(
      (loaded) => {
        this.registry.register(entry, loaded.id);
        entry.display = toDisplayData(loaded.mesh);
        mark.retriedAfterCrash = false;
        this.onReady?.();
      },
      (error: unknown) => {
        const message = error instanceof Error ? error.message : String(error);
        entry.error = message;
        this.onError?.('Körper „' + body.name + '“ konnte nicht angezeigt werden: ' + message);
        // The kernel already came back while this reply was on its way: try once more.
        if (mark.generation !== this.generation && this.allowRetryAfterCrash(entry)) this.onReady?.();
      },
    );
    entry.loading = loading;
    void loading.finally(() => {
      if (entry.loading === loading) entry.loading = undefined;
    });
    return loading;
  }

  /** Clears a load that failed because the kernel died, once per entry, so it is loaded again. */
  private allowRetryAfterCrash(entry: ShapeCacheEntry): boolean {
    const mark = this.marks.get(entry);
    if (entry.error !== kernelCrashText || !mark || mark.retriedAfterCrash) return false;
    mark.retriedAfterCrash = true;
    entry.error = undefined;
    entry.shape = undefined;
    return true;
  }

  /** The kernel was started again: its old handles are gone. Display data stays valid. */
  private forgetKernelShapes(): void {
    this.generation++;
    let retry = false;
    for (const ref of this.live) {
      const entry = ref.deref();
      if (!entry) {
        this.live.delete(ref);
        continue;
      }
      if (entry.error === undefined) {
        if (!entry.loading) entry.shape = undefined;
      } else if (this.allowRetryAfterCrash(entry)) {
        retry = true;
      }
    }
    this.placed = new WeakMap();
    this.expected.clear();
    this.spare.length = 0;
    if (retry) this.onReady?.();
  }

  /** The shape of the body without its placement. */
  async baseShape(body: Body): Promise<ShapeId> {
    if (body.kind !== 'solid' || !body.brep) {
      throw new Error(
        body.kind === 'image'
          ? '„' + body.name + '“ ist ein Bild – dafür geht das nicht.'
          : '„' + body.name + '“ ist ein Dreiecksnetz – dafür geht das nicht.',
      );
    }
    const entry = this.entry(body);
    if (!entry.shape) {
      if (entry.loading) await entry.loading;
      else {
        entry.error = undefined;
        await this.load(body, entry);
      }
    }
    if (!entry.shape) throw new Error(entry.error ?? notLoadedText);
    return entry.shape;
  }

  /** The shape as placed in the document; a placed copy is made once per body record. */
  shapeOf(body: Body): Promise<ShapeId> {
    if (xfIsIdentity(body.xf)) return this.baseShape(body);
    const known = this.placed.get(body);
    if (known) return known;
    const placed = this.placed;
    const shape = this.baseShape(body).then((id) => this.geo.call<ShapeId>('transform', id, body.xf));
    placed.set(body, shape);
    shape.then(
      (id) => this.registry.register(body, id),
      () => {
        if (placed.get(body) === shape) placed.delete(body);
      },
    );
    return shape;
  }

  /** Registers an output to be adopted by the body that will carry its BREP text. */
  expect(output: ShapeOutput): void {
    const earlier = this.expected.get(output.brep);
    if (earlier && earlier.id !== output.id) this.spare.push(earlier.id);
    this.expected.set(output.brep, { id: output.id, mesh: output.mesh });
  }

  /** Releases every output that no body adopted. */
  clearExpected(): void {
    const ids = [...this.spare, ...Array.from(this.expected.values(), (output) => output.id)];
    this.expected.clear();
    this.spare.length = 0;
    if (ids.length > 0) this.geo.call('release', ids).catch(() => undefined);
  }
}
