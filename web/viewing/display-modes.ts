// The seven display modes and the materials they draw bodies with. Materials are shared by every
// body and every view and only switched when a mode is applied; none is created per frame.
import {
  AlwaysDepth,
  type DepthModes,
  DoubleSide,
  GreaterDepth,
  LessEqualDepth,
  LineBasicMaterial,
  LineDashedMaterial,
  MeshBasicMaterial,
  MeshStandardMaterial,
} from 'three';

export type DisplayMode = 'wireframe' | 'shaded' | 'rendered' | 'semi' | 'transparent' | 'xray' | 'paper';

export interface DisplayModeInfo {
  readonly mode: DisplayMode;
  readonly label: string;
  readonly short: string;
}

export const displayModes: readonly DisplayModeInfo[] = [
  { mode: 'wireframe', label: 'Drahtmodell', short: 'Draht' },
  { mode: 'shaded', label: 'Schattiert', short: 'Schattiert' },
  { mode: 'rendered', label: 'Gerendert (weiß)', short: 'Gerendert' },
  { mode: 'semi', label: 'Halbtransparent', short: 'Halbtransp.' },
  { mode: 'transparent', label: 'Transparent', short: 'Transparent' },
  { mode: 'xray', label: 'Röntgen', short: 'Röntgen' },
  { mode: 'paper', label: 'Papier (weiß)', short: 'Papier' },
];

export function displayModeLabel(mode: DisplayMode): string {
  return displayModes.find((m) => m.mode === mode)?.label ?? mode;
}

export function isDisplayMode(value: unknown): value is DisplayMode {
  return displayModes.some((m) => m.mode === value);
}

/** Pushes surfaces slightly back so that their edges win the depth test. */
function withOffset<T extends MeshStandardMaterial | MeshBasicMaterial>(m: T): T {
  m.polygonOffset = true;
  m.polygonOffsetFactor = 1;
  m.polygonOffsetUnits = 1;
  return m;
}

const bodyColor = '#c9ccd2';

function line(color: string, depthFunc: DepthModes = LessEqualDepth, extra: Partial<LineBasicMaterial> = {}): LineBasicMaterial {
  const m = new LineBasicMaterial({ color });
  m.depthFunc = depthFunc;
  Object.assign(m, extra);
  return m;
}

function seeThrough(color: string): LineBasicMaterial {
  const m = line(color, AlwaysDepth);
  m.depthTest = false;
  return m;
}

export const materials = {
  surfaceOpaque: withOffset(
    new MeshStandardMaterial({ color: bodyColor, roughness: 0.72, metalness: 0, side: DoubleSide }),
  ),
  surfaceSemi: withOffset(
    new MeshStandardMaterial({
      color: bodyColor,
      roughness: 0.72,
      metalness: 0,
      side: DoubleSide,
      transparent: true,
      opacity: 0.5,
      depthWrite: true,
    }),
  ),
  surfaceGlass: new MeshStandardMaterial({
    color: bodyColor,
    roughness: 0.5,
    metalness: 0,
    side: DoubleSide,
    transparent: true,
    opacity: 0.16,
    depthWrite: false,
  }),
  surfaceXray: new MeshStandardMaterial({
    color: bodyColor,
    roughness: 0.7,
    metalness: 0,
    side: DoubleSide,
    transparent: true,
    opacity: 0.3,
    depthWrite: false,
  }),
  depthOnly: withOffset(new MeshBasicMaterial({ colorWrite: false, depthWrite: true, side: DoubleSide })),
  edgeDark: line('#16171a'),
  edgeLight: line('#eef0f3'),
  edgeAll: seeThrough('#eef0f3'),
  edgeHidden: (() => {
    const m = new LineDashedMaterial({
      color: '#8d939c',
      dashSize: 3,
      gapSize: 2,
      depthWrite: false,
      transparent: true,
      opacity: 0.85,
    });
    m.depthFunc = GreaterDepth;
    return m;
  })(),
  renderedSurface: withOffset(
    new MeshStandardMaterial({ color: '#f7f6f3', roughness: 0.34, metalness: 0, side: DoubleSide }),
  ),
  renderedEdge: line('#3c3f45', LessEqualDepth, { transparent: true, opacity: 0.22 }),
  paperSurface: withOffset(new MeshBasicMaterial({ color: '#ffffff', side: DoubleSide })),
  paperEdge: line('#1d1e21'),
  paperSelectedEdge: line('#c47d00'),
  paperHoverEdge: line('#6b6f78'),
  highlightSurface: withOffset(
    new MeshStandardMaterial({ color: '#e8d68a', roughness: 0.72, metalness: 0, side: DoubleSide }),
  ),
  highlightEdge: line('#ffd84d'),
  highlightEdgeAll: seeThrough('#ffd84d'),
  hoverEdge: line('#fff1b0'),
  hoverEdgeAll: seeThrough('#fff1b0'),
} as const;

const wireCache = new Map<string, LineBasicMaterial>();

/** The wire material of a colour, faded (opacity 0.45) or not; made once per pair. */
export function wireColorMaterial(color: string, faded: boolean): LineBasicMaterial {
  const key = `${color}|${faded ? 1 : 0}`;
  let m = wireCache.get(key);
  if (!m) {
    m = seeThrough(color);
    m.transparent = faded;
    m.opacity = faded ? 0.45 : 1;
    wireCache.set(key, m);
  }
  return m;
}

/** Dash 6 px and gap 4 px of hidden edges at the scale of the view about to be drawn. */
export function setHiddenEdgeScale(pixelSize: number): void {
  const s = Number.isFinite(pixelSize) && pixelSize > 0 ? pixelSize : 1;
  materials.edgeHidden.dashSize = 6 * s;
  materials.edgeHidden.gapSize = 4 * s;
}
