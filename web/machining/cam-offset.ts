// The offset service that 2D tool paths need, injected by the caller. In the
// application it is the geometry kernel's `camOffset` operation reached
// through the page's kernel client; tests and benchmarks use a pure-TS stand-in.
import type { ContourSegment } from '../geometry/contour';
import type { Curve2D } from '../geometry/curve';
import type { Plane } from '../geometry/plane';

/** A curve and the plane it lies on, as the kernel takes profiles. */
export interface CamProfile {
  curve: Curve2D;
  plane: Plane;
}

/** One closed (or open) chain of segments returned by an offset. */
export type OffsetWire = ContourSegment[];

/**
 * The kernel could not compute the offset for this distance (as opposed to
 * an offset that legitimately vanishes, which is an empty list of wires).
 */
export interface OffsetFailure {
  failed: true;
  /** The kernel's own message, when it gave one. */
  message?: string;
}

/** Per distance: the wires, or a failure. */
export type OffsetOutcome = OffsetWire[] | OffsetFailure;

/**
 * Offsets the profiles by every distance (positive outward, negative inward,
 * 0 the outlines). With `separate` every profile is a face of its own; without
 * it nested closed profiles form faces with holes. A rejected promise is an
 * error of the whole request.
 */
export type CamOffsetFn = (profiles: CamProfile[], distances: number[], separate: boolean) => Promise<OffsetOutcome[]>;

export function isOffsetFailure(outcome: OffsetOutcome): outcome is OffsetFailure {
  return !Array.isArray(outcome);
}
