// How commands turn kernel results into document bodies: every output of a command lands in one
// undoable transaction, adopted by the shape cache without a second round trip, and outputs that
// no body claims are released. Kernel work never changes the document on its own.
import type { Body } from '../document/body';
import type { DrawingDocument } from '../document/drawing-document';
import { newId } from '../document/ids';
import type { Transform3D } from '../geometry/transform';
import type { GeometryWorkerClient } from './geometry-worker-client';
import type { ShapeId, ShapeOutput } from './protocol';
import type { ShapeCache } from './shape-cache';

/** An edge of a body: an index into its display data's `edges`. */
export interface EdgeRef {
  readonly bodyId: string;
  readonly edge: number;
}

/** A B-rep face of a body: an index into its display data's `faces`. */
export interface FaceRef {
  readonly bodyId: string;
  readonly face: number;
}

/** Only the document of a command's context is used, so other callers pass just that. */
export interface SolidsContext {
  readonly doc: DrawingDocument;
}

export interface SolidAddOptions {
  readonly label: string;
  /** Absent: the document's default name. */
  readonly name?: string;
  /** Absent: the current layer. */
  readonly layerId?: string;
  /** Bodies removed in the same transaction. */
  readonly replace?: readonly Body[];
  /** Several outputs form one new group. */
  readonly group?: boolean;
  readonly select?: boolean;
}

export interface SolidReplacement {
  readonly body: Body;
  readonly ids: readonly ShapeId[];
  readonly name?: string;
}

export interface SolidCommitItem {
  readonly outs: readonly ShapeOutput[];
  readonly name?: string;
  readonly layerId?: string;
  readonly replace?: readonly Body[];
  readonly group?: boolean;
}

export class SolidsService {
  constructor(
    readonly geo: GeometryWorkerClient,
    readonly cache: ShapeCache,
    readonly marker: (edges: readonly EdgeRef[]) => void,
    readonly faceMarker: (faces: readonly FaceRef[]) => void = () => undefined,
  ) {}

  shape(body: Body): Promise<ShapeId> {
    return this.cache.shapeOf(body);
  }

  shapes(bodies: readonly Body[]): Promise<ShapeId[]> {
    return Promise.all(bodies.map((body) => this.cache.shapeOf(body)));
  }

  async add(ctx: SolidsContext, ids: readonly ShapeId[], options: SolidAddOptions): Promise<Body[]> {
    const outs = await this.outputs(ids, ids);
    const item = { outs, name: options.name, layerId: options.layerId, replace: options.replace, group: options.group };
    return this.commit(ctx, [item], options.label, options.select ?? true);
  }

  /** All items in one transaction, one undo step; unclaimed outputs are released at the end. */
  commit(ctx: SolidsContext, items: readonly SolidCommitItem[], label: string, select = true): Body[] {
    for (const item of items) for (const out of item.outs) this.cache.expect(out);
    try {
      return ctx.doc.transact(label, () => {
        const added: Body[] = [];
        for (const item of items) {
          if (item.replace && item.replace.length > 0) {
            ctx.doc.removeEntities(
              item.replace.map((b) => b.id),
              label,
            );
          }
          const group = item.group && item.outs.length > 1 ? newId() : undefined;
          const bodies = ctx.doc.addBodies(
            item.outs.map((out) => ({ kind: 'solid' as const, brep: out.brep, name: item.name, layerId: item.layerId, group })),
            label,
          );
          // Adopt here as well, so the outputs are claimed even where no workspace listens.
          for (const body of bodies) this.cache.entry(body);
          added.push(...bodies);
        }
        if (select) ctx.doc.select(added.map((b) => b.id), 'replace');
        return added;
      });
    } finally {
      this.cache.clearExpected();
    }
  }

  transform(ctx: SolidsContext, bodies: readonly Body[], m: Transform3D, copy: boolean, label: string): Body[] {
    if (bodies.length === 0) return [];
    return ctx.doc.transformBodies(
      bodies.map((b) => b.id),
      m,
      copy,
      label,
    );
  }

  async addAll(
    ctx: SolidsContext,
    replacements: readonly SolidReplacement[],
    label: string,
    extraToRemove: readonly Body[] = [],
  ): Promise<Body[]> {
    const items: SolidCommitItem[] = [];
    for (let i = 0; i < replacements.length; i++) {
      const r = replacements[i];
      const outs = await this.outputs(r.ids, replacements.flatMap((each) => each.ids));
      items.push({
        outs,
        name: r.name ?? r.body.name,
        layerId: r.body.layerId,
        replace: i === 0 ? [r.body, ...extraToRemove] : [r.body],
      });
    }
    return this.commit(ctx, items, label, true);
  }

  /**
   * The outputs of ids. The handles a command hands over belong to this service from then on: when
   * the outputs fail, no body will ever hold them, so all of them (`owned`) are released.
   */
  private async outputs(ids: readonly ShapeId[], owned: readonly ShapeId[]): Promise<ShapeOutput[]> {
    try {
      return await this.geo.call<ShapeOutput[]>('outputs', ids);
    } catch (error) {
      await this.geo.call('release', [...new Set(owned)]).catch(() => undefined);
      throw error;
    }
  }

  markFaces(faces: readonly FaceRef[]): void {
    this.faceMarker(faces);
  }

  markEdges(edges: readonly EdgeRef[]): void {
    this.marker(edges);
  }
}
