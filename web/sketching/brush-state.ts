// The one brush settings store of the page: the current pen, its colour, the
// width and opacity of every pen, the recent colours and the smoothing
// settings. Every change is saved at once and announced to the subscribers.
import { loadSetting } from '../base/page-storage';
import { addRecentBrush } from '../commands/recent-lists';
import { type BrushId, brushDefs, brushOrder, isBrushId } from '../strokes/brushes';
import { saveUserSetting } from '../base/storage-report';

export interface BrushState {
  readonly brush: BrushId;
  /** "#rrggbb" */
  readonly color: string;
  /** Width in mm per pen. */
  readonly width: Readonly<Record<string, number>>;
  /** Opacity 0…1 per pen. */
  readonly opacity: Readonly<Record<string, number>>;
  /** Recent colours, newest first, at most 12. */
  readonly recent: readonly string[];
  /** Fitting smoothness of freehand and sketch-to-curve, 0…1. */
  readonly smoothing: number;
  /** Strength of the sketch-stroke smoothing, 0…1. */
  readonly stabilizer: number;
  /** Every sketch stroke becomes a straight line. */
  readonly straight: boolean;
}

/** The style of the current pen, as a sketch stroke carries it (without pressures). */
export interface StrokeStyle {
  readonly brush: BrushId;
  readonly color: string;
  readonly opacity: number;
  readonly width: number;
}

const maxRecentColors = 12;
const hexColor = /^#[0-9a-f]{6}$/i;

function perPen(pick: (id: BrushId) => number): Record<string, number> {
  const out: Record<string, number> = {};
  for (const id of brushOrder) out[id] = pick(id);
  return out;
}

const defaultWidth = (id: BrushId): number => brushDefs[id]?.width ?? 1;
const defaultOpacity = (id: BrushId): number => brushDefs[id]?.opacity ?? 1;

export function defaultBrushState(): BrushState {
  return {
    brush: 'graphite',
    color: '#e8e8e8',
    width: perPen(defaultWidth),
    opacity: perPen(defaultOpacity),
    recent: [],
    smoothing: 0.5,
    stabilizer: 0.3,
    straight: false,
  };
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A stored value as a state: every field that passes its test replaces the
 * default, pen by pen for widths and opacities; anything else is dropped. */
export function readBrushState(stored: unknown): BrushState {
  const d = defaultBrushState();
  if (!isObject(stored)) return d;
  const s = stored;
  const mapOf = (value: unknown, fallback: (id: BrushId) => number, ok: (v: number) => boolean) => {
    const m = isObject(value) ? value : {};
    return perPen((id) => {
      const v = m[id];
      return typeof v === 'number' && Number.isFinite(v) && ok(v) ? v : fallback(id);
    });
  };
  return {
    brush: typeof s.brush === 'string' && isBrushId(s.brush) ? s.brush : d.brush,
    color: typeof s.color === 'string' && hexColor.test(s.color) ? s.color : d.color,
    width: mapOf(s.width, defaultWidth, (v) => v > 0 && v <= 100),
    opacity: mapOf(s.opacity, defaultOpacity, (v) => v > 0 && v <= 1),
    recent: Array.isArray(s.recent)
      ? s.recent.filter((c): c is string => typeof c === 'string' && hexColor.test(c)).slice(0, maxRecentColors)
      : d.recent,
    smoothing: typeof s.smoothing === 'number' && !Number.isNaN(s.smoothing) ? clamp01(s.smoothing) : d.smoothing,
    stabilizer: typeof s.stabilizer === 'number' && !Number.isNaN(s.stabilizer) ? clamp01(s.stabilizer) : d.stabilizer,
    straight: s.straight === true,
  };
}

type Listener = (state: BrushState) => void;

let state: BrushState | null = null;
const listeners = new Set<Listener>();

/** The current state; read from the page's storage on first use. */
export function getBrushState(): BrushState {
  if (!state) state = readBrushState(loadSetting<unknown>('brush', null));
  return state;
}

/** Merges the patch field by field, saves, records a named brush as recent and
 * tells every subscriber. A width or opacity patch carries the whole map. */
export function updateBrushState(patch: Partial<BrushState>): void {
  state = { ...getBrushState(), ...patch };
  saveUserSetting('brush', state, 'Die Stifteinstellung');
  if (patch.brush) addRecentBrush(patch.brush);
  const current = state;
  for (const listener of [...listeners]) listener(current);
}

export function onBrushStateChange(listener: Listener): () => void {
  const entry: Listener = (s) => listener(s);
  listeners.add(entry);
  return () => {
    listeners.delete(entry);
  };
}

/** Puts the colour first in the recent colours (an equal one, ignoring case, moves). */
export function addRecentColor(hex: string): void {
  const recent = [hex, ...getBrushState().recent.filter((c) => c.toLowerCase() !== hex.toLowerCase())];
  updateBrushState({ recent: recent.slice(0, maxRecentColors) });
}

/** The current pen with its own width and opacity. */
export function currentStrokeStyle(): StrokeStyle {
  const s = getBrushState();
  return {
    brush: s.brush,
    color: s.color,
    opacity: s.opacity[s.brush] ?? defaultOpacity(s.brush),
    width: s.width[s.brush] ?? defaultWidth(s.brush),
  };
}
