// The offset service over the geometry kernel's `camOffset` operation. The
// reply crosses a process boundary, so it is checked: what is not a wire of
// line and arc segments is left out. A reply entry {failed: true, message?}
// marks a distance the kernel could not offset (as opposed to one that
// vanished, which is an empty list).
import type { ContourSegment } from '../geometry/contour';
import type { Vec2 } from '../geometry/vec';
import type { CamOffsetFn, OffsetOutcome, OffsetWire } from './cam-offset';

/** The kernel client's call, e.g. `geometryWorker.call.bind(geometryWorker)`. */
export type KernelCall = (op: string, ...args: unknown[]) => Promise<unknown>;

export const kernelReplyError = 'Die Geometrie-Operation ist fehlgeschlagen.';

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function point(v: unknown): Vec2 | null {
  if (!Array.isArray(v) || v.length < 2) return null;
  const [x, y] = v as unknown[];
  return typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y) ? [x, y] : null;
}

function segment(v: unknown): ContourSegment | null {
  if (!isRecord(v)) return null;
  const a = point(v.a);
  const b = point(v.b);
  if (!a || !b) return null;
  if (v.type === 'line') return { type: 'line', a, b };
  if (v.type === 'arc') {
    const c = point(v.c);
    return c ? { type: 'arc', a, b, c, cw: v.cw === true } : null;
  }
  return null;
}

function outcome(v: unknown): OffsetOutcome {
  if (isRecord(v) && v.failed === true) return { failed: true, ...(typeof v.message === 'string' ? { message: v.message } : {}) };
  if (!Array.isArray(v)) return { failed: true };
  const wires: OffsetWire[] = [];
  for (const w of v as unknown[]) {
    if (!Array.isArray(w)) continue;
    const segs = (w as unknown[]).map(segment).filter((s): s is ContourSegment => s !== null);
    if (segs.length > 0) wires.push(segs);
  }
  return wires;
}

export function kernelCamOffset(call: KernelCall): CamOffsetFn {
  return async (profiles, distances, separate) => {
    const reply = await call(
      'camOffset',
      profiles.map((p) => ({ curve: p.curve, plane: p.plane })),
      distances,
      separate,
    );
    if (!Array.isArray(reply) || reply.length !== distances.length) throw new Error(kernelReplyError);
    return (reply as unknown[]).map(outcome);
  };
}
