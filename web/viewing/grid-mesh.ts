// The grid of one view slot: one large square in the slot's drawing plane whose lines, levels,
// fading, axis colours and work-area shading are drawn by a shader, so that zooming never
// rebuilds geometry.
import {
  Color,
  DoubleSide,
  Float32BufferAttribute,
  BufferGeometry,
  Mesh,
  ShaderMaterial,

  Vector3,
  Vector4,
} from 'three';
import type { ViewPlaneKind } from './view-definitions';

export const gridHalfSize = 50_000;
export const axisColors = { x: '#e0584c', y: '#58b86a', z: '#4f8de6' } as const;

export interface GridArea {
  readonly widthMm: number;
  readonly depthMm: number;
}

export interface GridOptions {
  readonly plane: ViewPlaneKind;
  readonly spacingMm: number;
  readonly majorEvery?: number;
  readonly area?: GridArea | null;
}

/** Plane axes u and v in world coordinates. */
export function gridAxes(plane: ViewPlaneKind): { u: Vector3; v: Vector3; uColor: string; vColor: string } {
  switch (plane) {
    case 'xy':
      return { u: new Vector3(1, 0, 0), v: new Vector3(0, 1, 0), uColor: axisColors.x, vColor: axisColors.y };
    case 'xz':
      return { u: new Vector3(1, 0, 0), v: new Vector3(0, 0, 1), uColor: axisColors.x, vColor: axisColors.z };
    case 'yz':
      return { u: new Vector3(0, 1, 0), v: new Vector3(0, 0, 1), uColor: axisColors.y, vColor: axisColors.z };
  }
}

function smoothstep(e0: number, e1: number, x: number): number {
  const t = Math.min(1, Math.max(0, (x - e0) / (e1 - e0)));
  return t * t * (3 - 2 * t);
}

/** Fade of one line level by the size of its cells on screen: gone below 4 px, full from 14 px. */
export function gridLevelFade(cellPx: number): number {
  return smoothstep(4, 14, cellPx);
}

/**
 * Which line levels (cell sizes in mm) are visible at a given scale, with their fade; the same
 * rule as the shader, for tests and for callers that need to know what the user sees.
 */
export function visibleGridLevels(spacingMm: number, mmPerPixel: number, major = 10): { cellMm: number; fade: number }[] {
  return [spacingMm, spacingMm * major, spacingMm * major * major]
    .map((cellMm) => ({ cellMm, fade: gridLevelFade(cellMm / mmPerPixel) }))
    .filter((l) => l.fade > 0);
}

/** Fade distance of the perspective grid: max(4 · size, 2000) mm. */
export function gridFadeDistance(size: number): number {
  return Math.max(4 * size, 2000);
}

const vertexShader = /* glsl */ `
varying vec3 vWorld;
void main() {
  vec4 w = modelMatrix * vec4(position, 1.0);
  vWorld = w.xyz;
  gl_Position = projectionMatrix * viewMatrix * w;
}
`;

const fragmentShader = /* glsl */ `
uniform float uSpacing;
uniform float uMajor;
uniform vec3 uAxisU;
uniform vec3 uAxisV;
uniform vec3 uColor;
uniform vec3 uColorU;
uniform vec3 uColorV;
uniform vec4 uArea;
uniform float uAreaOn;
uniform vec3 uCamPos;
uniform float uFade;
uniform float uOrtho;
varying vec3 vWorld;

float level(vec2 c, float s) {
  vec2 g = c / s;
  vec2 w = max(fwidth(g), vec2(1e-9));
  vec2 d = abs(fract(g - 0.5) - 0.5) / w;
  float line = 1.0 - min(min(d.x, d.y), 1.0);
  float cellPx = 1.0 / max(w.x, w.y);
  return line * smoothstep(4.0, 14.0, cellPx);
}

void main() {
  vec2 c = vec2(dot(vWorld, uAxisU), dot(vWorld, uAxisV));
  float minor = level(c, uSpacing);
  float major = level(c, uSpacing * uMajor);
  float major2 = level(c, uSpacing * uMajor * uMajor);
  float k = 0.8;
  if (uAreaOn > 0.5) {
    bool inside = c.x >= uArea.x && c.y >= uArea.y && c.x <= uArea.z && c.y <= uArea.w;
    k = inside ? 1.0 : 0.4;
  }
  float alpha = max(max(minor * 0.09, major * 0.2), major2 * 0.3) * k;
  vec3 color = uColor;
  vec2 cw = max(fwidth(c), vec2(1e-9));
  float su = 1.0 - min(abs(c.y) / cw.y / 1.2, 1.0);
  float sv = 1.0 - min(abs(c.x) / cw.x / 1.2, 1.0);
  if (su > 0.0) { color = mix(color, uColorU, su); alpha = max(alpha, 0.8 * su); }
  if (sv > 0.0) { color = mix(color, uColorV, sv); alpha = max(alpha, 0.8 * sv); }
  if (uOrtho < 0.5) {
    float dist = distance(uCamPos, vWorld);
    alpha *= 1.0 - smoothstep(0.35 * uFade, uFade, dist);
  }
  if (alpha < 0.004) discard;
  gl_FragColor = vec4(color, alpha);
}
`;

export class GridMesh extends Mesh<BufferGeometry, ShaderMaterial> {
  plane: ViewPlaneKind;
  private area: GridArea | null;

  constructor(options: GridOptions) {
    super(
      new BufferGeometry(),
      new ShaderMaterial({
        vertexShader,
        fragmentShader,
        transparent: true,
        depthWrite: false,
        side: DoubleSide,
        uniforms: {
          uSpacing: { value: options.spacingMm },
          uMajor: { value: options.majorEvery ?? 10 },
          uAxisU: { value: new Vector3(1, 0, 0) },
          uAxisV: { value: new Vector3(0, 1, 0) },
          uColor: { value: new Color('#ffffff') },
          uColorU: { value: new Color(axisColors.x) },
          uColorV: { value: new Color(axisColors.y) },
          uArea: { value: new Vector4(0, 0, 0, 0) },
          uAreaOn: { value: 0 },
          uCamPos: { value: new Vector3() },
          uFade: { value: 2000 },
          uOrtho: { value: 1 },
        },
      }),
    );
    this.renderOrder = -10;
    this.frustumCulled = false;
    this.plane = options.plane;
    this.area = options.area ?? null;
    this.setPlane(options.plane);
  }

  setColor(color: string): void {
    (this.material.uniforms.uColor.value as Color).set(color);
  }

  setPlane(plane: ViewPlaneKind): void {
    this.plane = plane;
    const { u, v, uColor, vColor } = gridAxes(plane);
    const h = gridHalfSize;
    const corners = [
      [-h, -h],
      [h, -h],
      [h, h],
      [-h, h],
    ].map(([a, b]) => u.clone().multiplyScalar(a).addScaledVector(v, b));
    const positions: number[] = [];
    for (const i of [0, 1, 2, 0, 2, 3]) positions.push(corners[i].x, corners[i].y, corners[i].z);
    this.geometry.dispose();
    this.geometry = new BufferGeometry();
    this.geometry.setAttribute('position', new Float32BufferAttribute(positions, 3));
    const uni = this.material.uniforms;
    (uni.uAxisU.value as Vector3).copy(u);
    (uni.uAxisV.value as Vector3).copy(v);
    (uni.uColorU.value as Color).set(uColor);
    (uni.uColorV.value as Color).set(vColor);
    this.setArea(this.area);
  }

  /** Work-area shading from (0, 0) to (width, depth); only ever on in the xy plane. */
  setArea(area: GridArea | null): void {
    this.area = area && area.widthMm > 0 && area.depthMm > 0 ? area : null;
    const uni = this.material.uniforms;
    const on = this.area !== null && this.plane === 'xy';
    uni.uAreaOn.value = on ? 1 : 0;
    (uni.uArea.value as Vector4).set(0, 0, this.area?.widthMm ?? 0, this.area?.depthMm ?? 0);
  }

  get areaShaded(): boolean {
    return this.material.uniforms.uAreaOn.value === 1;
  }

  setSpacing(mm: number, major = 10): void {
    const uni = this.material.uniforms;
    if (Number.isFinite(mm) && mm > 0) uni.uSpacing.value = mm;
    if (Number.isFinite(major) && major > 1) uni.uMajor.value = major;
  }

  /** Per frame: camera position, orthographic flag, and the fade distance from the size. */
  prepare(cameraPosition: Vector3, ortho: boolean, size: number): void {
    const uni = this.material.uniforms;
    (uni.uCamPos.value as Vector3).copy(cameraPosition);
    uni.uOrtho.value = ortho ? 1 : 0;
    uni.uFade.value = gridFadeDistance(size);
  }

  override dispose(): void {
    this.geometry.dispose();
    this.material.dispose();
  }
}

