// The CAM job of a project: the workpiece, the machine settings, the ordered
// machining operations and copies of the tools they use.
import { formatLength } from '../geometry/length';
import type { Material, Tool } from './tools';
import { cuttingValuesFor, suggestStepdown } from './tools';

export interface Stock {
  /** mm */
  thickness: number;
  material: Material;
  /** Where Z0 of the written G-code lies. */
  zZero: 'top' | 'bottom';
}

export interface MachineSettings {
  /** Height above the stock top for rapid moves (mm). */
  safeZ: number;
  /** mm/min, for the time estimate only. */
  rapidFeed: number;
  arcs: boolean;
  spindle: boolean;
  lineNumbers: boolean;
  splitByTool: boolean;
}

export type OperationKind = 'contour' | 'pocket' | 'drill' | 'engrave' | 'rough3d' | 'finish3d';
export type ContourSide = 'outside' | 'inside' | 'on';

export interface TabSettings {
  enabled: boolean;
  count: number;
  /** Width of the material bridge (mm). */
  width: number;
  /** Height of the bridge above the final depth (mm). */
  height: number;
}

/** One machining operation. Depths are positive millimetres below the stock top. */
export interface CamOperation {
  id: string;
  name: string;
  kind: OperationKind;
  enabled: boolean;
  toolId: string;
  targets: string[];
  depth: number;
  startDepth: number;
  stepdown: number;
  stepover: number;
  side: ContourSide;
  climb: boolean;
  allowance: number;
  tabs: TabSettings;
  plunge: 'vertical' | 'ramp';
  /** Degrees; for drilling the helix angle. */
  rampAngle: number;
  rpm: number;
  feed: number;
  plungeFeed: number;
  /** "#rrggbb" */
  color: string;
  angle3d: 0 | 90;
}

export interface CamJob {
  stock: Stock;
  machine: MachineSettings;
  operations: CamOperation[];
  tools: Tool[];
}

export const operationKinds: readonly OperationKind[] = ['contour', 'pocket', 'drill', 'engrave', 'rough3d', 'finish3d'];

export const operationKindLabels: Readonly<Record<OperationKind, string>> = {
  contour: 'Kontur',
  pocket: 'Tasche',
  drill: 'Bohren',
  engrave: 'Gravur',
  rough3d: '3D Schruppen',
  finish3d: '3D Schlichten',
};

export const sideLabels: Readonly<Record<ContourSide, string>> = {
  outside: 'außen',
  inside: 'innen',
  on: 'auf der Linie',
};

export const operationColors: readonly string[] = ['#4fb3ff', '#ff8a3d', '#5ad16b', '#e05ad1', '#ffd84d', '#9b8cff'];

export function isOperationKind(value: unknown): value is OperationKind {
  return typeof value === 'string' && (operationKinds as readonly string[]).includes(value);
}

export function is3dKind(kind: OperationKind): boolean {
  return kind === 'rough3d' || kind === 'finish3d';
}

export function defaultStock(): Stock {
  return { thickness: 18, material: 'hardwood', zZero: 'top' };
}

export function defaultMachineSettings(): MachineSettings {
  return { safeZ: 5, rapidFeed: 3000, arcs: true, spindle: true, lineNumbers: true, splitByTool: true };
}

export function defaultCamJob(): CamJob {
  return { stock: defaultStock(), machine: defaultMachineSettings(), operations: [], tools: [] };
}

function roundTo(x: number, decimals: number): number {
  const f = 10 ** decimals;
  return Math.floor(x * f + 0.5) / f;
}

/**
 * A new operation of the kind for the tool, with depths from the stock and
 * cutting values of the stock's material (or the tool's first row).
 * `index` is the number of operations already in the job.
 */
export function newOperation(
  kind: OperationKind,
  tool: Tool,
  stock: Stock,
  id: string,
  index: number,
  defaultStepdown: number = suggestStepdown(tool, stock.material),
): CamOperation {
  const cv = cuttingValuesFor(tool, stock.material);
  const depth = kind === 'engrave' ? 1 : kind === 'contour' || kind === 'drill' ? stock.thickness : Math.min(5, stock.thickness);
  return {
    id,
    name: `${operationKindLabels[kind]} ${index + 1}`,
    kind,
    enabled: true,
    toolId: tool.id,
    targets: [],
    depth,
    startDepth: 0,
    stepdown: cv ? cv.stepdown : defaultStepdown,
    stepover: cv?.stepover ?? Math.max(0.1, roundTo(tool.diameter * 0.4, 1)),
    side: kind === 'engrave' ? 'on' : 'outside',
    climb: true,
    allowance: 0,
    tabs: {
      enabled: kind === 'contour',
      count: 4,
      width: Math.max(4, tool.diameter),
      height: Math.min(2, stock.thickness / 3),
    },
    plunge: kind === 'pocket' ? 'ramp' : 'vertical',
    rampAngle: 5,
    rpm: cv ? cv.rpm : 0,
    feed: cv ? cv.feed : 0,
    plungeFeed: cv ? cv.plungeFeed : 0,
    color: operationColors[index % operationColors.length],
    angle3d: 0,
  };
}


/** Every problem that refuses G-code output for the operation, in a fixed order. */
export function operationProblems(op: CamOperation, tool: Tool | null | undefined): string[] {
  const problems: string[] = [];
  if (!tool) problems.push('Werkzeug fehlt');
  if (!(op.rpm > 0)) problems.push('Drehzahl fehlt');
  if (!(op.feed > 0)) problems.push('Vorschub fehlt');
  if (!(op.plungeFeed > 0)) problems.push('Eintauchvorschub fehlt');
  if (!(op.stepdown > 0)) problems.push('Zustellung fehlt');
  const twoD = !is3dKind(op.kind);
  if (twoD && !(op.depth > op.startDepth)) problems.push('Tiefe muss größer als die Starttiefe sein');
  if (op.targets.length === 0) problems.push('keine Kurven/Körper zugewiesen');
  if (tool && twoD && op.kind !== 'drill' && op.depth > tool.fluteLength + 1e-9) {
    problems.push(`Tiefe ${formatLength(op.depth, 'mm', 3)} ist größer als die Schneidenlänge ${formatLength(tool.fluteLength, 'mm', 3)}`);
  }
  return problems;
}

function isOutsideThroughCut(op: CamOperation, thickness: number): boolean {
  return op.kind === 'contour' && op.side === 'outside' && op.depth >= thickness - 1e-6;
}

/** The list with the operation placed so that parts are cut free last. */
export function insertOperation(operations: readonly CamOperation[], op: CamOperation, thickness: number): CamOperation[] {
  if (isOutsideThroughCut(op, thickness)) return [...operations, op];
  const i = operations.findIndex((o) => isOutsideThroughCut(o, thickness));
  if (i < 0) return [...operations, op];
  return [...operations.slice(0, i), op, ...operations.slice(i)];
}
