// The descriptive record of a project (projekt.json): name, units, work areas
// and grid, with the reader that refuses foreign or newer files and repairs
// everything else, and the mapping between project names and file names.
import { newId } from '../document/ids';
import type { LengthUnit } from '../geometry/length';
import { isLengthUnit, mmPerPx } from '../geometry/length';

export const appName = 'Quarvel';
export const appVersion = '0.17.2';
export const projectFormat = 'pramo-cad-projekt';
export const projectFormatVersion = 1;
export const projectExtension = 'prcad';
export const noAreaTemplateId = 'ohne';
export const mainAreaId = 'haupt';
/** Gap between work areas placed side by side (mm). */
export const areaGap = 50;

export interface WorkArea {
  /** The template's name, or "Ohne Arbeitsfläche" / "Eigene Größe". */
  readonly name?: string;
  /** 0 x 0 means no work area; otherwise both sides are above 0. */
  readonly widthMm: number;
  readonly depthMm: number;
  readonly templateId?: string | null;
}

export interface ExtraArea {
  readonly id: string;
  readonly name: string;
  readonly widthMm: number;
  readonly depthMm: number;
  readonly templateId: string | null;
  /** Lower-left corner in drawing coordinates (mm). */
  readonly x: number;
  readonly y: number;
}

/** A work area with its place in the drawing: the main one or an extra one. */
export interface PlacedArea extends WorkArea {
  readonly id: string;
  readonly x: number;
  readonly y: number;
}

export interface GridSettings {
  readonly spacingMm: number;
  /** Every n-th line is a major line. */
  readonly majorEvery: number;
}

export interface ProjectUnits {
  readonly internal: 'mm';
  readonly display: LengthUnit;
}

export interface ProjectData {
  readonly format: typeof projectFormat;
  readonly formatVersion: number;
  readonly id: string;
  readonly name: string;
  readonly createdAt: string;
  readonly modifiedAt: string;
  readonly app: { readonly name: string; readonly version: string };
  readonly units: ProjectUnits;
  readonly workArea: WorkArea;
  readonly extraAreas: readonly ExtraArea[];
  readonly grid: GridSettings;
}

/** An unreadable or invalid project file; the message is shown to the user as it is. */
export class ProjectFileError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ProjectFileError';
  }
}

/** A project written by a newer version of the program. */
export class NewerProjectError extends ProjectFileError {
  constructor(message = 'Das Projekt wurde mit einer neueren Version von Quarvel gespeichert. Bitte die App aktualisieren.') {
    super(message);
    this.name = 'NewerProjectError';
  }
}

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export function defaultGrid(displayUnit: LengthUnit): GridSettings {
  return { spacingMm: displayUnit === 'px' ? 10 * mmPerPx : 10, majorEvery: 10 };
}

export function isValidWorkArea(area: WorkArea): boolean {
  return area.widthMm > 0 && area.depthMm > 0;
}

/** The area when it has a size, else 300 x 200 mm, for places that need a size anyway. */
export function workAreaOrDefault(area: WorkArea): WorkArea {
  return isValidWorkArea(area) ? area : { widthMm: 300, depthMm: 200 };
}

/** The main area (when it has a size) followed by every valid extra area. */
export function listWorkAreas(data: Pick<ProjectData, 'workArea' | 'extraAreas'>): PlacedArea[] {
  const out: PlacedArea[] = [];
  if (isValidWorkArea(data.workArea)) out.push({ ...data.workArea, id: mainAreaId, x: 0, y: 0 });
  for (const area of data.extraAreas) if (isValidWorkArea(area)) out.push(area);
  return out;
}

/** Right of everything, aligned with the lowest area. */
export function placeForNewArea(
  areas: readonly Pick<PlacedArea, 'x' | 'y' | 'widthMm'>[],
  gap = areaGap,
): { x: number; y: number } {
  if (areas.length === 0) return { x: 0, y: 0 };
  let right = -Infinity;
  let low = Infinity;
  for (const a of areas) {
    right = Math.max(right, a.x + a.widthMm);
    low = Math.min(low, a.y);
  }
  return { x: right + gap, y: low };
}

/** "Fläche <n>", n from the number of areas + 1 upwards to the first free name. */
export function nextAreaName(areas: readonly Pick<WorkArea, 'name'>[]): string {
  const names = new Set(areas.map((a) => a.name));
  let n = areas.length + 1;
  while (names.has(`Fläche ${n}`)) n++;
  return `Fläche ${n}`;
}

/** The file name for a project name: characters that file systems refuse removed, trimmed, with the extension. */
export function projectFileName(name: string): string {
  // eslint-disable-next-line no-control-regex
  const cleaned = name.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '').trim();
  return `${cleaned === '' ? 'Unbenannt' : cleaned}.${projectExtension}`;
}

/** The project name shown for a file path or a phone content URI. */
export function projectNameFromPath(path: string): string {
  let last = path.split(/[/\\]/).pop() ?? '';
  if (/^content:/i.test(path)) {
    try {
      last = decodeURIComponent(last);
    } catch {
      // An undecodable component is used as it stands.
    }
    last = last.split(/[/\\:]/).pop() ?? '';
  }
  return last.replace(/\.prcad$/i, '');
}

/**
 * True when the stored record has an id the project can be known by: a non-empty text. The id keys
 * the recent list, the in-app copy and the backup, which all need one.
 */
export function hasProjectId(value: unknown): boolean {
  return isObject(value) && typeof value.id === 'string' && value.id !== '';
}

/**
 * Reads a parsed projekt.json. Refuses a foreign file, a newer version and an
 * invalid main work area; repairs units, grid, extra areas and name, and gives a
 * project without a usable id a fresh one; keeps every other stored key
 * (including ones this version does not know) unchanged.
 */
export function readProjectData(value: unknown): ProjectData {
  if (!isObject(value) || value.format !== projectFormat) {
    throw new ProjectFileError('Die Datei ist kein Quarvel-Projekt.');
  }
  if (typeof value.formatVersion !== 'number' || !(value.formatVersion <= projectFormatVersion)) {
    throw new NewerProjectError();
  }
  const area = value.workArea;
  // Sizes must also be finite: JSON can spell infinity as 1e999, and nothing can draw an endless area.
  if (
    !isObject(area) ||
    !isFiniteNumber(area.widthMm) ||
    !isFiniteNumber(area.depthMm) ||
    area.widthMm < 0 ||
    area.depthMm < 0 ||
    (area.widthMm > 0) !== (area.depthMm > 0)
  ) {
    throw new ProjectFileError('Die Arbeitsfläche im Projekt ist ungültig.');
  }

  const storedUnits = isObject(value.units) ? value.units.display : undefined;
  const units: ProjectUnits = { internal: 'mm', display: isLengthUnit(storedUnits) ? storedUnits : 'mm' };

  const g = isObject(value.grid) ? value.grid : {};
  const grid: GridSettings =
    isFiniteNumber(g.spacingMm) &&
    g.spacingMm > 0 &&
    g.spacingMm <= 10000 &&
    isFiniteNumber(g.majorEvery) &&
    g.majorEvery >= 2 &&
    g.majorEvery <= 100
      ? { spacingMm: g.spacingMm, majorEvery: Math.round(g.majorEvery) }
      : { spacingMm: 10, majorEvery: 10 };

  const extraAreas: ExtraArea[] = [];
  if (Array.isArray(value.extraAreas)) {
    for (const a of value.extraAreas) {
      if (
        !isObject(a) ||
        typeof a.id !== 'string' ||
        !isFiniteNumber(a.x) ||
        !isFiniteNumber(a.y) ||
        !isFiniteNumber(a.widthMm) ||
        !isFiniteNumber(a.depthMm) ||
        a.widthMm <= 0 ||
        a.depthMm <= 0
      ) {
        continue;
      }
      extraAreas.push({
        id: a.id,
        name: typeof a.name === 'string' && a.name !== '' ? a.name : 'Fläche',
        widthMm: a.widthMm,
        depthMm: a.depthMm,
        templateId: typeof a.templateId === 'string' ? a.templateId : null,
        x: a.x,
        y: a.y,
      });
    }
  }

  const name = typeof value.name === 'string' && value.name !== '' ? value.name : 'Unbenannt';
  const id = hasProjectId(value) ? (value.id as string) : newId();
  return { ...value, id, units, grid, extraAreas, name } as unknown as ProjectData;
}

/** A fresh projekt.json record for the wizard's choices. */
export function newProjectData(
  id: string,
  name: string,
  displayUnit: LengthUnit,
  workArea: WorkArea,
  now: Date = new Date(),
): ProjectData {
  const time = now.toISOString();
  return {
    format: projectFormat,
    formatVersion: projectFormatVersion,
    id,
    name: name.trim() === '' ? 'Unbenannt' : name.trim(),
    createdAt: time,
    modifiedAt: time,
    app: { name: appName, version: appVersion },
    units: { internal: 'mm', display: displayUnit },
    workArea: { ...workArea },
    extraAreas: [],
    grid: defaultGrid(displayUnit),
  };
}
