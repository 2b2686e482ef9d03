// Milling tools with their cutting values per material, the cutting-edge
// geometry of the four tool shapes, the rule-of-thumb stepdown and the
// validation of a tool record. No manufacturer's cutting data is built in.

export type ToolType = 'endmill' | 'ballnose' | 'chamfer' | 'engraver';
export type TipShape = 'sharp' | 'flat' | 'round';
export type Material = 'softwood' | 'hardwood' | 'mdf' | 'plastic' | 'aluminium' | 'other';

export interface CuttingValues {
  material: Material;
  /** 1/min */
  rpm: number;
  /** mm/min */
  feed: number;
  /** mm/min */
  plungeFeed: number;
  /** mm per pass */
  stepdown: number;
  /** mm; absent when not set */
  stepover?: number;
  source?: string;
}

/** A milling tool; lengths in millimetres. Imported tools keep unknown extra fields at run time. */
export interface Tool {
  id: string;
  number: number;
  name: string;
  type: ToolType;
  diameter: number;
  shankDiameter: number;
  fluteLength: number;
  overallLength: number;
  flutes: number;
  /** Chamfer and engraver: included angle of the V in degrees. */
  tipAngle?: number;
  tipShape?: TipShape;
  /** Width of the flat or radius of the rounding; 0 for a sharp tip. */
  tipSize?: number;
  manufacturer?: string;
  articleNumber?: string;
  cutting: CuttingValues[];
}

export const toolTypes: readonly ToolType[] = ['endmill', 'ballnose', 'chamfer', 'engraver'];

export const toolTypeLabels: Readonly<Record<ToolType, string>> = {
  endmill: 'Schaftfräser',
  ballnose: 'Kugelfräser',
  chamfer: 'Fasenfräser',
  engraver: 'Gravierstichel',
};

export const materials: readonly Material[] = ['softwood', 'hardwood', 'mdf', 'plastic', 'aluminium', 'other'];

export const materialLabels: Readonly<Record<Material, string>> = {
  softwood: 'Weichholz',
  hardwood: 'Hartholz',
  mdf: 'MDF / Sperrholz',
  plastic: 'Kunststoff',
  aluminium: 'Aluminium',
  other: 'Sonstiges',
};

const stepdownFactors: Readonly<Record<Material, number>> = {
  softwood: 1,
  hardwood: 0.6,
  mdf: 0.75,
  plastic: 0.5,
  aluminium: 0.2,
  other: 0.5,
};

export function isToolType(value: unknown): value is ToolType {
  return typeof value === 'string' && (toolTypes as readonly string[]).includes(value);
}

export function isMaterial(value: unknown): value is Material {
  return typeof value === 'string' && (materials as readonly string[]).includes(value);
}

/** A new tool of the type with its default geometry and no cutting values. */
export function makeTool(type: ToolType, id: string, number: number): Tool {
  const base = { id, number, type, cutting: [] as CuttingValues[] };
  switch (type) {
    case 'endmill':
      return { ...base, name: 'Schaftfräser 6 mm', diameter: 6, shankDiameter: 6, fluteLength: 22, overallLength: 60, flutes: 2 };
    case 'ballnose':
      return { ...base, name: 'Kugelfräser 3 mm', diameter: 3, shankDiameter: 3, fluteLength: 12, overallLength: 38, flutes: 2 };
    case 'chamfer':
      return {
        ...base,
        name: 'Fasenfräser 90°',
        diameter: 12,
        shankDiameter: 6,
        fluteLength: 6,
        overallLength: 50,
        flutes: 2,
        tipAngle: 90,
        tipShape: 'sharp',
        tipSize: 0,
      };
    case 'engraver':
      return {
        ...base,
        name: 'Gravierstichel 30°',
        diameter: 3.175,
        shankDiameter: 3.175,
        fluteLength: 6,
        overallLength: 38,
        flutes: 1,
        tipAngle: 30,
        tipShape: 'flat',
        tipSize: 0.2,
      };
  }
}

function hasTip(tool: Tool): boolean {
  return tool.type === 'chamfer' || tool.type === 'engraver';
}

/** Half the included tip angle in radians (90° when absent). */
export function halfTipAngle(tool: Tool): number {
  return (((tool.tipAngle ?? 90) / 2) * Math.PI) / 180;
}

/** Width of the flat bottom of the tool's tip. */
export function tipWidth(tool: Tool): number {
  if (tool.type === 'endmill') return tool.diameter;
  if (tool.type === 'ballnose') return 0;
  return tool.tipShape === 'flat' ? tool.tipSize ?? 0 : 0;
}

/** Width of the groove cut with the tip `depth` below the surface. */
export function cutWidthAt(tool: Tool, depth: number): number {
  const d = Math.max(0, depth);
  const R = tool.diameter / 2;
  const h = halfTipAngle(tool);
  if (tool.type === 'endmill') return tool.diameter;
  if (tool.type === 'ballnose') return d >= R ? tool.diameter : 2 * Math.sqrt(Math.max(0, R * R - (R - d) * (R - d)));
  if (tool.tipShape === 'round') {
    const t = tool.tipSize ?? 0;
    const i = t * (1 - Math.sin(h));
    if (d <= i) return 2 * Math.sqrt(Math.max(0, t * t - (t - d) * (t - d)));
    return Math.min(tool.diameter, 2 * t * Math.cos(h) + 2 * (d - i) * Math.tan(h));
  }
  return Math.min(tool.diameter, tipWidth(tool) + 2 * d * Math.tan(h));
}

/** Height of the cutting edge above the tip at radial distance r; infinite outside the tool. */
export function profileHeight(tool: Tool, r: number): number {
  const R = tool.diameter / 2;
  const h = halfTipAngle(tool);
  if (r > R + 1e-9) return Infinity;
  if (tool.type === 'endmill') return 0;
  if (tool.type === 'ballnose') return R - Math.sqrt(Math.max(0, R * R - r * r));
  if (tool.tipShape === 'round') {
    const t = tool.tipSize ?? 0;
    const i = t * Math.cos(h);
    if (r <= i) return t - Math.sqrt(Math.max(0, t * t - r * r));
    return t * (1 - Math.sin(h)) + (r - i) / Math.tan(h);
  }
  const f = tipWidth(tool) / 2;
  return r <= f ? 0 : (r - f) / Math.tan(h);
}

/** Rule-of-thumb depth per pass (mm), at least 0.1. */
export function suggestStepdown(tool: Tool, material: Material): number {
  let factor = stepdownFactors[material] ?? stepdownFactors.other;
  if (tool.diameter < 3) factor /= 2;
  if (hasTip(tool)) factor = Math.min(factor, 0.3);
  const s = Math.min(tool.diameter * factor, 0.9 * tool.fluteLength);
  return Math.max(0.1, Math.floor(s * 10 + 0.5) / 10);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function finite(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * A cutting-values row with its numbers made usable: a side step that is not
 * a finite number above 0 counts as not set (a negative one would make a
 * pocket grow outward instead of inward), and a speed, feed or stepdown that is
 * not a finite number of at least 0 counts as 0, which the operation then
 * reports as missing. Tool lists are a shared format, so such rows are
 * repaired on every way in rather than refused. Other fields are kept.
 */
export function repairCuttingValues(row: CuttingValues): CuttingValues {
  const next: CuttingValues = { ...row };
  for (const key of ['rpm', 'feed', 'plungeFeed', 'stepdown'] as const) {
    if (!finite(next[key]) || next[key] < 0) next[key] = 0;
  }
  if (!(finite(next.stepover) && next.stepover > 0)) delete next.stepover;
  return next;
}

/** The tool with every cutting-values row repaired. */
export function repairToolCutting<T extends Tool>(tool: T): T {
  return { ...tool, cutting: (Array.isArray(tool.cutting) ? tool.cutting : []).map(repairCuttingValues) };
}

/** The repaired row for the material, else the tool's first row, else nothing. */
export function cuttingValuesFor(tool: Tool, material: Material): CuttingValues | undefined {
  const row = tool.cutting.find((c) => c.material === material) ?? tool.cutting[0];
  return row ? repairCuttingValues(row) : undefined;
}

/** Null for a valid tool, else the first reason it is not one. */
export function validateTool(value: unknown): string | null {
  if (!isRecord(value)) return 'kein Objekt';
  if (typeof value.id !== 'string' || value.id === '') return 'id fehlt';
  if (!isToolType(value.type)) return `unbekannter Typ „${String(value.type)}“`;
  const positive = (v: unknown) => finite(v) && v > 0;
  if (!positive(value.diameter)) return 'Durchmesser muss größer als 0 sein';
  if (!positive(value.fluteLength)) return 'Schneidenlänge muss größer als 0 sein';
  if (!positive(value.overallLength)) return 'Gesamtlänge muss größer als 0 sein';
  if ((value.overallLength as number) < (value.fluteLength as number)) return 'Gesamtlänge ist kürzer als die Schneidenlänge';
  if (!positive(value.shankDiameter)) return 'Schaftdurchmesser muss größer als 0 sein';
  if (!finite(value.flutes) || !Number.isInteger(value.flutes) || value.flutes < 1) return 'Schneidenzahl muss mindestens 1 sein';
  if (value.type === 'chamfer' || value.type === 'engraver') {
    if (!finite(value.tipAngle) || value.tipAngle <= 0 || value.tipAngle >= 180) return 'Spitzenwinkel muss zwischen 0° und 180° liegen';
  }
  const rows = Array.isArray(value.cutting) ? (value.cutting as unknown[]) : [];
  for (const row of rows) {
    const material = isRecord(row) ? row.material : undefined;
    if (!isMaterial(material)) return `unbekanntes Material „${String(material)}“`;
    const r = row as Record<string, unknown>;
    for (const key of ['rpm', 'feed', 'plungeFeed', 'stepdown']) {
      if (!finite(r[key]) || (r[key] as number) < 0) return 'Schnittwerte dürfen nicht negativ sein';
    }
  }
  return null;
}
