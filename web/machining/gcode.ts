// The G-code writer: one NC program per tool in the dialect of the control
// software (absolute millimetres, XY plane, arcs by G2/G3 with incremental
// I/J, optional block numbers and spindle switching, ASCII comments).
import type { ContourArc } from '../geometry/contour';
import { flattenArcSegment } from '../geometry/contour';
import type { Vec3 } from '../geometry/vec';
import type { MachineSettings, Stock } from './cam-job';
import type { ToolpathMove, ToolpathResult } from './toolpath';
import type { Tool } from './tools';
import { toolTypeLabels } from './tools';

export interface GcodeJob {
  projectName: string;
  tool: Tool;
  /** In output order. */
  paths: { name: string; path: ToolpathResult }[];
  stock: Stock;
  machine: MachineSettings;
  /** Estimated machining time of these paths. */
  minutes?: number;
  /** Now when absent. */
  date?: Date;
}

/** Axis words within this of the last written position are left out (mm). */
const axisTolerance = 0.0005;
/** Chord tolerance of arcs written as straight moves (mm). */
const arcChordTolerance = 0.005;

/** Rounded (halves upward), with a decimal point, no trailing zeros, never "-0". */
export function formatGcodeNumber(value: number, decimals = 3): string {
  const f = 10 ** decimals;
  const rounded = Math.floor(value * f + 0.5) / f;
  let text = rounded.toFixed(decimals);
  if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  if (text === '' || text === '-0') return '0';
  return text;
}

const commentReplacements: [RegExp, string][] = [
  [/ä/g, 'ae'],
  [/ö/g, 'oe'],
  [/ü/g, 'ue'],
  [/Ä/g, 'Ae'],
  [/Ö/g, 'Oe'],
  [/Ü/g, 'Ue'],
  [/ß/g, 'ss'],
  [/Ø/g, 'D'],
  [/°/g, ' Grad'],
  [/[\u2013\u2014]/g, '-'],
  [/[()]/g, ''],
  [/[^\x20-\x7e]/g, ''],
];

/** Plain ASCII without parentheses, wrapped in parentheses. */
export function gcodeComment(text: string): string {
  return `(${commentText(text)})`;
}

function commentText(text: string): string {
  let out = text;
  for (const [pattern, replacement] of commentReplacements) out = out.replace(pattern, replacement);
  return out;
}

function fileNamePart(text: string): string {
  return commentText(text)
    .replace(/[^A-Za-z0-9._-]+/g, '_')
    .replace(/_+/g, '_')
    .replace(/^_+|_+$/g, '');
}

/**
 * "<project>_T<number>_<type>_<diameter>mm.nc". The tool number comes from
 * imported tool lists and project files: only a whole number ≥ 1 is written,
 * so nothing but safe characters ever reaches the file name.
 */
export function gcodeFileName(projectName: string, tool: Tool): string {
  const project = fileNamePart(projectName) || 'Projekt';
  const number = typeof tool.number === 'number' && Number.isInteger(tool.number) && tool.number >= 1 ? String(tool.number) : '';
  const label = fileNamePart(toolTypeLabels[tool.type] ?? '');
  const diameter = typeof tool.diameter === 'number' && Number.isFinite(tool.diameter) ? formatGcodeNumber(tool.diameter) : '0';
  return `${project}_T${number}_${label}_${diameter}mm.nc`;
}

function dateText(d: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}.${d.getFullYear()}`;
}

/** The program text, CR LF line ends, ending with CR LF. */
export function writeGcode(job: GcodeJob): string {
  const { machine, stock, tool } = job;
  const shift = stock.zZero === 'bottom' ? stock.thickness : 0;
  const safe = machine.safeZ + shift;
  const lines: string[] = [];
  let block = 0;
  const emit = (line: string) => {
    if (machine.lineNumbers && !line.startsWith('(') && line !== '%') {
      block += 10;
      lines.push(`N${block} ${line}`);
    } else {
      lines.push(line);
    }
  };

  lines.push('%');
  emit(gcodeComment(`Quarvel - ${job.projectName} - ${dateText(job.date ?? new Date())}`));
  emit(gcodeComment(`T${tool.number} ${toolTypeLabels[tool.type]} D${formatGcodeNumber(tool.diameter)} mm - ${tool.name}`));
  emit(
    gcodeComment(
      stock.zZero === 'bottom'
        ? 'Nullpunkt: X0 Y0 vorne links, Z0 = Werkstueck-Unterseite'
        : 'Nullpunkt: X0 Y0 vorne links, Z0 = Werkstueck-Oberflaeche',
    ),
  );
  emit(gcodeComment(`Material ${formatGcodeNumber(stock.thickness)} mm`));
  if (job.minutes !== undefined && Number.isFinite(job.minutes)) emit(gcodeComment(`Fraeszeit ca. ${Math.ceil(job.minutes)} min`));
  emit('G90');
  emit('G71');
  emit('G17');
  emit(`G0 Z${formatGcodeNumber(safe)}`);

  let P: Vec3 | null = null;
  let F: number | null = null;
  let spindleRpm: number | null = null;

  const differs = (a: number, b: number) => Math.abs(a - b) > axisTolerance;

  const writeStraight = (code: 'G0' | 'G1', to: Vec3, f: number | undefined) => {
    let words = '';
    const axes: ['X' | 'Y' | 'Z', number][] = [
      ['X', to[0]],
      ['Y', to[1]],
      ['Z', to[2]],
    ];
    axes.forEach(([letter, v], i) => {
      if (!P || differs(v, P[i])) words += ` ${letter}${formatGcodeNumber(v)}`;
    });
    if (words === '') return;
    let line = code + words;
    if (code === 'G1' && f !== undefined && f !== F) {
      line += ` F${formatGcodeNumber(f, 0)}`;
      F = f;
    }
    emit(line);
    P = to;
  };

  const writeMove = (m: ToolpathMove) => {
    const to: Vec3 = [m.to[0], m.to[1], m.to[2] + shift];
    if (m.t === 'rapid') return writeStraight('G0', to, undefined);
    if (m.t === 'feed' || !m.c) return writeStraight('G1', to, m.f);
    if (!P) return;
    const start: Vec3 = P;
    if (!machine.arcs || differs(start[2], to[2])) {
      const arc: ContourArc = { type: 'arc', a: [start[0], start[1]], b: [to[0], to[1]], c: m.c, cw: !!m.cw };
      const pts = flattenArcSegment(arc, arcChordTolerance);
      pts.forEach((p, i) => writeStraight('G1', [p[0], p[1], start[2] + ((to[2] - start[2]) * (i + 1)) / pts.length], m.f));
      return;
    }
    let line = `${m.cw ? 'G2' : 'G3'} X${formatGcodeNumber(to[0])} Y${formatGcodeNumber(to[1])}`;
    if (differs(to[2], start[2])) line += ` Z${formatGcodeNumber(to[2])}`;
    line += ` I${formatGcodeNumber(m.c[0] - start[0])} J${formatGcodeNumber(m.c[1] - start[1])}`;
    if (m.f !== undefined && m.f !== F) {
      line += ` F${formatGcodeNumber(m.f, 0)}`;
      F = m.f;
    }
    emit(line);
    P = to;
  };

  let spindleUsed = false;
  for (const { name, path } of job.paths) {
    emit(gcodeComment(name));
    if (machine.spindle && path.rpm > 0 && spindleRpm !== path.rpm) {
      emit(`M3 S${formatGcodeNumber(path.rpm, 0)}`);
      spindleRpm = path.rpm;
      spindleUsed = true;
    }
    for (const m of path.moves) writeMove(m);
  }
  const last = P as Vec3 | null;
  if (last && last[2] < safe - axisTolerance) emit(`G0 Z${formatGcodeNumber(safe)}`);
  if (machine.spindle && spindleUsed) emit('M5');
  emit('M30');
  lines.push('%');
  return lines.map((l) => l + '\r\n').join('');
}
