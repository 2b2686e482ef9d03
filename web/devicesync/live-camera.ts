// The live camera: what a sender's view 0 looks like on the wire, how a receiver applies it, and
// when a move is large enough to be sent again.
import { isViewKind, type ViewKind } from '../viewing/view-definitions';
import type { ViewCamera } from '../viewing/view-camera';
import type { LiveCamera } from './sync-records';

const angleTolerance = 0.0001;
const relativeTolerance = 0.0001;
/** mm */
const targetTolerance = 0.01;

export function liveCameraOf(cam: ViewCamera, mode: string, bg: string): LiveCamera {
  return {
    kind: cam.def.kind,
    target: [cam.target.x, cam.target.y, cam.target.z],
    azimuth: cam.azimuth,
    elevation: cam.elevation,
    distance: cam.distance,
    orthoHeight: cam.orthoHeight,
    mode,
    bg,
  };
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** Takes over target, angles, distance and height; values that are not finite numbers are skipped. */
export function applyLiveCamera(cam: ViewCamera, live: LiveCamera): void {
  const t = Array.isArray(live.target) ? live.target : [];
  if (t.length === 3 && t.every(finite)) cam.target.set(t[0], t[1], t[2]);
  if (finite(live.azimuth)) cam.azimuth = live.azimuth;
  if (finite(live.elevation)) cam.elevation = live.elevation;
  if (finite(live.distance) && live.distance > 0) cam.distance = live.distance;
  if (finite(live.orthoHeight) && live.orthoHeight > 0) cam.orthoHeight = live.orthoHeight;
}

export function liveCameraChanged(a: LiveCamera | null, b: LiveCamera): boolean {
  if (!a) return true;
  if (a.kind !== b.kind || a.mode !== b.mode || a.bg !== b.bg || a.ctrl !== b.ctrl) return true;
  if (Math.abs(a.azimuth - b.azimuth) > angleTolerance || Math.abs(a.elevation - b.elevation) > angleTolerance) return true;
  if (Math.abs(a.distance - b.distance) > a.distance * relativeTolerance) return true;
  if (Math.abs(a.orthoHeight - b.orthoHeight) > a.orthoHeight * relativeTolerance) return true;
  return a.target.some((v, i) => Math.abs(v - b.target[i]) > targetTolerance);
}

/** A received view kind that this viewer can show, else null. */
export function liveViewKind(kind: unknown): ViewKind | null {
  return isViewKind(kind) ? kind : null;
}
