// What the tool wheel offers: its categories in ring order with the commands of each ("|" separates
// the groups that become rows), the eight favourite slots, and the wheel's stored settings.
import { loadSetting } from '../base/page-storage';
import { saveUserSetting } from '../base/storage-report';

export type ToolCategoryId = 'recentSketch' | 'recent' | 'sketch' | 'draw' | 'illustration' | 'dims' | 'transform' | 'solid' | 'solidEdit' | 'fav';

export interface ToolCategory {
  readonly id: ToolCategoryId;
  readonly label: string;
  readonly icon: string;
  /** Command ids with "|" between groups; absent for the categories whose items are computed. */
  readonly items?: readonly string[];
}

const list = (text: string): string[] => text.split(/\s+/).filter((s) => s !== '');

export const toolWheelCategories: readonly ToolCategory[] = [
  { id: 'recentSketch', label: 'Zuletzt Skizze', icon: 'brush' },
  { id: 'recent', label: 'Zuletzt Zeichnen', icon: 'history' },
  { id: 'sketch', label: 'Skizze', icon: 'brush' },
  { id: 'draw', label: 'Zeichnen', icon: 'polyline', items: list('line polyline curve arc freehand | rectangle circle ellipse polygon star | text textEdit textToCurves') },
  {
    id: 'illustration',
    label: 'Illustration',
    icon: 'pfDivide',
    items: list('area fillColor strokeColor applyFill | pf-divide pf-unite pf-minusFront pf-intersect pf-exclude | group ungroup'),
  },
  { id: 'dims', label: 'Maße & Info', icon: 'dimension', items: list('dimLinear dimAligned dimAngle dimRadius dimDiameter | objectInfo details insertImage') },
  {
    id: 'transform',
    label: 'Ändern',
    icon: 'move',
    items: list(
      'move copy rotate mirror scale | arrayLinear arrayPolar group ungroup delete | offset trim extend join explode | fillet chamfer filletCorners chamferCorners sketchToCurve',
    ),
  },
  {
    id: 'solid',
    label: '3D',
    icon: 'box',
    items: list(
      'quarvel extrude extrudeTaper revolve loft sweep pipe | box cylinder sphere cone tube torus pyramid | planarSrf edgeSrf networkSrf freeformSrf freeformEdit',
    ),
  },
  {
    id: 'solidEdit',
    label: '3D ändern',
    icon: 'difference',
    items: list(
      'union difference intersection booleanSplit cutPlane | filletEdge chamferEdge shell pullFace hole | thicken joinSrf capHoles extractSrf explodeSrf | section faceBorder splitBody',
    ),
  },
  { id: 'fav', label: 'Meine Werkzeuge', icon: 'star' },
];

export function isToolCategoryId(id: unknown): id is ToolCategoryId {
  return typeof id === 'string' && toolWheelCategories.some((c) => c.id === id);
}

export const favouriteCount = 8;
export const defaultFavourites: readonly string[] = ['line', 'polyline', 'curve', 'freehand', 'rectangle', 'circle', 'polygon', 'sketch'];

/** Always eight entries: a stored text at a position, else that position's default. */
export function loadFavourites(): string[] {
  const stored = loadSetting<unknown>('wheel', null);
  const arr = Array.isArray(stored) ? stored : [];
  return defaultFavourites.map((d, i) => (typeof arr[i] === 'string' && arr[i] !== '' ? (arr[i] as string) : d));
}

export function setFavourite(slot: number, id: string): void {
  const list = loadFavourites();
  if (slot < 0 || slot >= favouriteCount) return;
  list[slot] = id;
  saveUserSetting('wheel', list, 'Die Belegung des Werkzeugrads');
}

export function resetFavourites(): void {
  saveUserSetting('wheel', [...defaultFavourites], 'Die Belegung des Werkzeugrads');
}

const finiteOr = <T>(v: unknown, fallback: T): number | T => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** The tool wheel's stored state; anything unreadable falls back to the defaults. */
export function loadToolWheelSettings(): { category: ToolCategoryId | null; rotTools: number; rotColors: number | null; paletteId: string } {
  const category = loadSetting<unknown>('wheelCategory', null);
  const palette = loadSetting<unknown>('wheelPalette', 'base');
  return {
    category: isToolCategoryId(category) ? category : null,
    rotTools: finiteOr(loadSetting<unknown>('wheelRotTools', 0), 0),
    rotColors: finiteOr(loadSetting<unknown>('wheelRotColors', null), null),
    paletteId: typeof palette === 'string' && palette !== '' ? palette : 'base',
  };
}

export function loadSystemWheelRot(): number {
  return finiteOr(loadSetting<unknown>('sysWheelRot', 0), 0);
}
