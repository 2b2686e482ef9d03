// The camera of one view slot with its navigation rules: pan, orbit, zoom at a point and fit.
// Millimetres are world units; z points up.
import { Box3, OrthographicCamera, PerspectiveCamera, Vector3 } from 'three';
import { viewDefinitions, type ViewDefinition, type ViewKind } from './view-definitions';

const orthoEyeDistance = 50_000;
const perspectiveFovDeg = 35;
const orbitStep = 0.006;
const elevationLimit = Math.PI / 2 - 0.001;

export interface CameraRay {
  readonly origin: Vector3;
  readonly direction: Vector3;
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

export class ViewCamera {
  def: ViewDefinition;
  target = new Vector3(0, 0, 0);
  orthoHeight = 800;
  distance = 1500;
  azimuth = 0;
  elevation = 0;
  aspect = 1;
  readonly orthoCam = new OrthographicCamera(-1, 1, 1, -1, 0, 100_000);
  readonly perspCam = new PerspectiveCamera(perspectiveFovDeg, 1, 1, 100_000);

  constructor(kind: ViewKind) {
    this.def = viewDefinitions[kind];
    this.resetOrientation();
  }

  get camera(): OrthographicCamera | PerspectiveCamera {
    return this.def.ortho ? this.orthoCam : this.perspCam;
  }

  get perspective(): PerspectiveCamera {
    return this.perspCam;
  }

  /** Another view kind; target, height and distance stay. */
  setKind(kind: ViewKind): void {
    this.def = viewDefinitions[kind];
    this.resetOrientation();
  }

  resetOrientation(): void {
    const [x, y, z] = this.def.eye;
    const len = Math.hypot(x, y, z);
    this.azimuth = Math.atan2(y, x);
    this.elevation = Math.asin(z / len);
  }

  eyeDirection(): Vector3 {
    if (this.def.ortho) return new Vector3(...this.def.eye).normalize();
    const e = this.elevation;
    const a = this.azimuth;
    return new Vector3(Math.cos(e) * Math.cos(a), Math.cos(e) * Math.sin(a), Math.sin(e));
  }

  private upVector(): Vector3 {
    return this.def.ortho ? new Vector3(...this.def.up) : new Vector3(0, 0, 1);
  }

  /** Right and up axes of the camera as it is placed now. */
  axes(): { right: Vector3; up: Vector3; eye: Vector3 } {
    const eye = this.eyeDirection();
    const forward = eye.clone().negate();
    const right = new Vector3().crossVectors(forward, this.upVector());
    if (right.lengthSq() < 1e-24) right.set(1, 0, 0);
    right.normalize();
    const up = new Vector3().crossVectors(right, forward).normalize();
    return { right, up, eye };
  }

  /** Places and returns the camera for a slot of the given aspect (width / height). */
  update(aspect: number): OrthographicCamera | PerspectiveCamera {
    this.aspect = aspect > 0 && Number.isFinite(aspect) ? aspect : 1;
    const eye = this.eyeDirection();
    if (this.def.ortho) {
      const cam = this.orthoCam;
      const h = this.orthoHeight / 2;
      cam.left = -h * this.aspect;
      cam.right = h * this.aspect;
      cam.top = h;
      cam.bottom = -h;
      cam.near = 0;
      cam.far = 100_000;
      cam.up.set(...this.def.up);
      cam.position.copy(this.target).addScaledVector(eye, orthoEyeDistance);
      cam.lookAt(this.target);
      cam.updateProjectionMatrix();
      cam.updateMatrixWorld(true);
      return cam;
    }
    const cam = this.perspCam;
    cam.aspect = this.aspect;
    cam.near = Math.max(0.05, this.distance / 2000);
    cam.far = Math.max(this.distance * 200, 100_000);
    cam.up.set(0, 0, 1);
    cam.position.copy(this.target).addScaledVector(eye, this.distance);
    cam.lookAt(this.target);
    cam.updateProjectionMatrix();
    cam.updateMatrixWorld(true);
    return cam;
  }

  /** Size of one pixel at the target, for a slot of the given height in pixels. */
  worldPerPixel(heightPx: number): number {
    const h = Math.max(1, heightPx);
    if (this.def.ortho) return this.orthoHeight / h;
    return (2 * this.distance * Math.tan(((this.perspCam.fov * Math.PI) / 180) / 2)) / h;
  }

  /** Moves the target so that the content follows a pointer movement of (dx, dy) pixels. */
  pan(dx: number, dy: number, heightPx: number): void {
    const s = this.worldPerPixel(heightPx);
    const { right, up } = this.axes();
    this.target.addScaledVector(right, -dx * s).addScaledVector(up, dy * s);
  }

  /** Perspective only; orthographic views do not orbit. */
  orbit(dx: number, dy: number): void {
    if (this.def.ortho) return;
    this.azimuth -= orbitStep * dx;
    this.elevation = clamp(this.elevation + orbitStep * dy, -elevationLimit, elevationLimit);
  }

  /** Zooms by factor (above 1 zooms out) so that the point under NDC (x, y) stays in place. */
  zoomAt(factor: number, x: number, y: number): void {
    const f = clamp(Number.isFinite(factor) ? factor : 1, 0.1, 10);
    const ray = this.rayFromNdc(x, y);
    const eye = this.eyeDirection();
    let anchor = this.target.clone();
    const cos = ray.direction.dot(eye);
    if (Math.abs(cos) >= 1e-9) {
      const t = this.target.clone().sub(ray.origin).dot(eye) / cos;
      anchor = ray.origin.clone().addScaledVector(ray.direction, t);
    }
    this.target.sub(anchor).multiplyScalar(f).add(anchor);
    if (this.def.ortho) this.orthoHeight = clamp(this.orthoHeight * f, 0.05, 1_000_000);
    else this.distance = clamp(this.distance * f, 0.5, 1_000_000);
  }

  /** The ray from the near plane through the NDC point towards the far plane. */
  rayFromNdc(x: number, y: number): CameraRay {
    const cam = this.update(this.aspect);
    const origin = new Vector3(x, y, -1).unproject(cam);
    const far = new Vector3(x, y, 1).unproject(cam);
    return { origin, direction: far.sub(origin).normalize() };
  }

  /** Frames a box; an empty box changes nothing. */
  fit(box: Box3, aspect: number, margin = 1.12): void {
    if (box.isEmpty()) return;
    box.getCenter(this.target);
    this.update(aspect);
    const { right, up, eye } = this.axes();
    const corners: Vector3[] = [];
    for (const x of [box.min.x, box.max.x])
      for (const y of [box.min.y, box.max.y])
        for (const z of [box.min.z, box.max.z]) corners.push(new Vector3(x, y, z).sub(this.target));
    if (this.def.ortho) {
      let w = 0;
      let h = 0;
      for (const c of corners) {
        w = Math.max(w, 2 * Math.abs(c.dot(right)));
        h = Math.max(h, 2 * Math.abs(c.dot(up)));
      }
      this.orthoHeight = Math.max(h, w / this.aspect, 1) * margin;
    } else {
      const t = Math.tan(((this.perspCam.fov * Math.PI) / 180) / 2) / margin;
      const tw = t * this.aspect;
      let d = 1;
      for (const c of corners) {
        const along = c.dot(eye);
        d = Math.max(d, along + Math.abs(c.dot(right)) / tw, along + Math.abs(c.dot(up)) / t);
      }
      this.distance = d;
    }
    this.update(this.aspect);
  }
}
