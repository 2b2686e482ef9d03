// Saved pens ("Meine Werkzeuge"): named combinations of pen, colour, width,
// opacity, stabilizer and straight mode. The list lives in the setting
// "toolPresets" and is read fresh on every operation, so two open panels never
// work on stale copies.
import { formatFieldNumber } from '../base/field-number';
import { loadSetting } from '../base/page-storage';
import { type BrushId, brushDefs, isBrushId } from '../strokes/brushes';
import { type BrushState, getBrushState, updateBrushState } from './brush-state';
import { saveUserSetting } from '../base/storage-report';

export interface PenPreset {
  readonly id: string;
  readonly name: string;
  readonly brush: BrushId;
  /** "#rrggbb", either case. */
  readonly color: string;
  /** mm, > 0 and <= 100. */
  readonly width: number;
  /** > 0 and <= 1. */
  readonly opacity: number;
  /** 0…1 */
  readonly stabilizer: number;
  readonly straight: boolean;
}

/** The pen values a preset holds, without its id and name. */
export type PenValues = Omit<PenPreset, 'id' | 'name'>;

export const maxPenPresets = 16;
const maxNameLength = 60;
const settingName = 'toolPresets';
const defaultStabilizer = 0.3;
const hexColor = /^#[0-9a-f]{6}$/i;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const penLabel = (id: BrushId): string => brushDefs[id]?.label ?? id;

function cleanName(name: string, brush: BrushId): string {
  const cut = name.trim().slice(0, maxNameLength);
  return cut === '' ? penLabel(brush) : cut;
}

/** One stored entry as a preset, or null when a required field breaks its rule. */
export function readPenPreset(stored: unknown): PenPreset | null {
  if (!isObject(stored)) return null;
  const { id, name, brush, color, width, opacity, stabilizer } = stored;
  if (typeof id !== 'string' || id === '' || typeof name !== 'string') return null;
  if (typeof brush !== 'string' || !isBrushId(brush)) return null;
  if (typeof color !== 'string' || !hexColor.test(color)) return null;
  if (!isNumber(width) || width <= 0 || width > 100) return null;
  if (!isNumber(opacity) || opacity <= 0 || opacity > 1) return null;
  return {
    id,
    name: cleanName(name, brush),
    brush,
    color,
    width,
    opacity,
    stabilizer: isNumber(stabilizer) ? Math.min(1, Math.max(0, stabilizer)) : defaultStabilizer,
    straight: stored.straight === true,
  };
}

/** The valid stored presets, at most 16, in stored order. */
export function loadPenPresets(): PenPreset[] {
  const stored = loadSetting<unknown>(settingName, []);
  if (!Array.isArray(stored)) return [];
  const out: PenPreset[] = [];
  for (const entry of stored) {
    const preset = readPenPreset(entry);
    if (preset) out.push(preset);
    if (out.length === maxPenPresets) break;
  }
  return out;
}

function savePenPresets(list: readonly PenPreset[]): boolean {
  return saveUserSetting(settingName, list, 'Das eigene Werkzeug');
}

/** The current pen of the state with its own width and opacity. */
export function presetFromBrush(state: BrushState): PenValues {
  const brush = state.brush;
  return {
    brush,
    color: state.color,
    width: state.width[brush] ?? brushDefs[brush]?.width ?? 1,
    opacity: state.opacity[brush] ?? brushDefs[brush]?.opacity ?? 1,
    stabilizer: state.stabilizer,
    straight: state.straight,
  };
}

/** "Fineliner 0,35 mm": the pen's label and its width with at most two decimals. */
export function defaultPresetName(values: Pick<PenValues, 'brush' | 'width'>): string {
  return `${penLabel(values.brush)} ${formatFieldNumber(values.width, 2)} mm`;
}

function newId(): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID();
  // Outside a secure context there is no randomUUID; the id only has to be unique in this list.
  return `p-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

/** Saves the current pen as a new preset at the end; null when 16 exist already or it could not be stored. */
export function addPenPreset(name?: string): PenPreset | null {
  const list = loadPenPresets();
  if (list.length >= maxPenPresets) return null;
  const values = presetFromBrush(getBrushState());
  const trimmed = (name ?? '').trim();
  const preset: PenPreset = {
    id: newId(),
    name: trimmed === '' ? defaultPresetName(values) : cleanName(trimmed, values.brush),
    ...values,
  };
  return savePenPresets([...list, preset]) ? preset : null;
}

/** Merges the patch into the preset of that id (rename, or overwrite with the current pen); true when stored. */
export function updatePenPreset(id: string, patch: Partial<Omit<PenPreset, 'id'>>): boolean {
  const list = loadPenPresets();
  if (!list.some((p) => p.id === id)) return false;
  return savePenPresets(
    list.map((p) => {
      if (p.id !== id) return p;
      const merged = { ...p, ...patch, id };
      return { ...merged, name: cleanName(merged.name, merged.brush) };
    }),
  );
}

export function deletePenPreset(id: string): void {
  const list = loadPenPresets();
  if (list.some((p) => p.id === id)) savePenPresets(list.filter((p) => p.id !== id));
}

/** Makes the preset's pen current; only that pen's width and opacity change. */
export function applyPenPreset(preset: PenPreset): void {
  const s = getBrushState();
  updateBrushState({
    brush: preset.brush,
    color: preset.color,
    width: { ...s.width, [preset.brush]: preset.width },
    opacity: { ...s.opacity, [preset.brush]: preset.opacity },
    stabilizer: preset.stabilizer,
    straight: preset.straight,
  });
}
