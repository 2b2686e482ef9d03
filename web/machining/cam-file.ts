// The CAM job file "pramo-cam" (cam/cam.json of a project); the job's tools
// travel beside it as a tool-list file (cam/werkzeuge.json).
import type { CamJob, CamOperation, MachineSettings, Stock, TabSettings } from './cam-job';
import { defaultCamJob, defaultMachineSettings, defaultStock, isOperationKind, operationColors } from './cam-job';
import { readToolList, writeToolList } from './tool-list-file';
import type { Tool } from './tools';
import { isMaterial } from './tools';

export const camFormat = 'pramo-cam';
export const camFormatVersion = 1;

export function writeCamFile(job: CamJob): string {
  const { stock, machine } = job;
  return JSON.stringify(
    {
      format: camFormat,
      formatVersion: camFormatVersion,
      einheit: 'mm',
      stock: { thickness: stock.thickness, material: stock.material, zZero: stock.zZero },
      machine: {
        safeZ: machine.safeZ,
        rapidFeed: machine.rapidFeed,
        arcs: machine.arcs,
        spindle: machine.spindle,
        lineNumbers: machine.lineNumbers,
        splitByTool: machine.splitByTool,
      },
      operations: job.operations.map(orderedOperation),
    },
    null,
    1,
  );
}

export function writeCamTools(tools: readonly Tool[]): string {
  return writeToolList(tools);
}

function orderedOperation(op: CamOperation): CamOperation {
  return {
    id: op.id,
    name: op.name,
    kind: op.kind,
    enabled: op.enabled,
    toolId: op.toolId,
    targets: op.targets.slice(),
    depth: op.depth,
    startDepth: op.startDepth,
    stepdown: op.stepdown,
    stepover: op.stepover,
    side: op.side,
    climb: op.climb,
    allowance: op.allowance,
    tabs: { enabled: op.tabs.enabled, count: op.tabs.count, width: op.tabs.width, height: op.tabs.height },
    plunge: op.plunge,
    rampAngle: op.rampAngle,
    rpm: op.rpm,
    feed: op.feed,
    plungeFeed: op.plungeFeed,
    color: op.color,
    angle3d: op.angle3d,
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A finite number, else the default, then at least min. */
function num(value: unknown, fallback: number, min = -Infinity): number {
  const v = typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return Math.max(min, v);
}

function bool(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

function readStock(value: unknown): Stock {
  const d = defaultStock();
  if (!isRecord(value)) return d;
  return {
    thickness: num(value.thickness, d.thickness, 0.1),
    material: isMaterial(value.material) ? value.material : 'hardwood',
    zZero: value.zZero === 'bottom' ? 'bottom' : 'top',
  };
}

function readMachine(value: unknown): MachineSettings {
  const d = defaultMachineSettings();
  if (!isRecord(value)) return d;
  return {
    safeZ: num(value.safeZ, d.safeZ, 0.5),
    rapidFeed: num(value.rapidFeed, d.rapidFeed, 1),
    arcs: bool(value.arcs, d.arcs),
    spindle: bool(value.spindle, d.spindle),
    lineNumbers: bool(value.lineNumbers, d.lineNumbers),
    splitByTool: bool(value.splitByTool, d.splitByTool),
  };
}

function readTabs(value: unknown): TabSettings {
  const v = isRecord(value) ? value : {};
  return {
    enabled: bool(v.enabled, false),
    count: Math.max(1, Math.round(num(v.count, 4))),
    width: num(v.width, 6, 0.1),
    height: num(v.height, 2, 0.1),
  };
}

/** One operation of a file, or null without a known kind, a text id and a text toolId. `index` counts from 0. */
export function readCamOperation(value: unknown, index: number): CamOperation | null {
  if (!isRecord(value) || !isOperationKind(value.kind) || typeof value.id !== 'string' || typeof value.toolId !== 'string') return null;
  const side = value.side === 'inside' || value.side === 'on' ? value.side : 'outside';
  const color = typeof value.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(value.color) ? value.color : operationColors[index % 6];
  return {
    id: value.id,
    name: typeof value.name === 'string' ? value.name : `Bearbeitung ${index + 1}`,
    kind: value.kind,
    enabled: bool(value.enabled, true),
    toolId: value.toolId,
    targets: Array.isArray(value.targets) ? (value.targets as unknown[]).filter((t): t is string => typeof t === 'string') : [],
    depth: num(value.depth, 1, 0),
    startDepth: num(value.startDepth, 0, 0),
    stepdown: num(value.stepdown, 1, 0.01),
    stepover: num(value.stepover, 1, 0.01),
    side,
    climb: bool(value.climb, true),
    allowance: num(value.allowance, 0),
    tabs: readTabs(value.tabs),
    plunge: value.plunge === 'ramp' ? 'ramp' : 'vertical',
    rampAngle: Math.min(45, num(value.rampAngle, 5, 1)),
    rpm: num(value.rpm, 0, 0),
    feed: num(value.feed, 0, 0),
    plungeFeed: num(value.plungeFeed, 0, 0),
    color,
    angle3d: value.angle3d === 90 ? 90 : 0,
  };
}

/**
 * The job of a project from its two entries (either may be missing). Never
 * throws: what cannot be used becomes a default, and every lost document,
 * tool or operation counts in `skipped`.
 */
export function readCamJob(camText?: string | null, toolsText?: string | null): { cam: CamJob; skipped: number } {
  const job = defaultCamJob();
  let skipped = 0;
  if (toolsText !== undefined && toolsText !== null) {
    try {
      const read = readToolList(toolsText);
      job.tools = read.tools;
      skipped += read.skipped.length;
    } catch {
      skipped += 1;
    }
  }
  if (camText === undefined || camText === null) return { cam: job, skipped };
  let value: unknown;
  try {
    value = JSON.parse(camText);
  } catch {
    return { cam: job, skipped: skipped + 1 };
  }
  if (!isRecord(value) || value.format !== camFormat || typeof value.formatVersion !== 'number' || !(value.formatVersion <= camFormatVersion)) {
    return { cam: job, skipped: skipped + 1 };
  }
  job.stock = readStock(value.stock);
  job.machine = readMachine(value.machine);
  if (Array.isArray(value.operations)) {
    (value.operations as unknown[]).forEach((entry, i) => {
      const op = readCamOperation(entry, i);
      if (op) job.operations.push(op);
      else skipped += 1;
    });
  }
  return { cam: job, skipped };
}
