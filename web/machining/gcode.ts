// The NC program of one tool: absolute millimetres in the XY plane, arcs as
// G2/G3 with incremental centre offsets, optional block numbers and spindle
// switching, comments in parentheses in plain ASCII.
import type { ContourArc } from '../geometry/contour';
import { flattenArcSegment } from '../geometry/contour';
import type { Vec3 } from '../geometry/vec';
import type { MachineSettings, Stock } from './cam-job';
import type { ToolpathMove, ToolpathResult } from './toolpath';
import type { Tool } from './tools';
import { toolTypeLabels } from './tools';

export interface GcodePath {
  /** Operation name, written as the comment of its section. */
  name: string;
  path: ToolpathResult;
}

export interface GcodeJob {
  projectName: string;
  tool: Tool;
  /** In output order. */
  paths: GcodePath[];
  stock: Stock;
  machine: MachineSettings;
  /** Estimated machining time of these paths. */
  minutes?: number;
  /** Now when absent. */
  date?: Date;
}

/** An axis word is written only when it moves the axis by more than this (mm). */
const axisTolerance = 0.0005;
/** Chord tolerance of arcs written as straight moves (mm). */
const arcChordTolerance = 0.005;

/**
 * The value rounded to `decimals` (halves upward) without trailing zeros;
 * never "-0". With 0 decimals the integer is written in full.
 */
export function formatGcodeNumber(value: number, decimals = 3): string {
  const f = 10 ** decimals;
  const m = Math.floor(value * f + 0.5);
  if (Math.abs(m) < 1e15) {
    // Digits from the integer count of the last decimal: the writer formats
    // every coordinate of every line, and this is much cheaper than toFixed
    // with regular expressions. Gives the same text.
    if (m === 0) return '0';
    const a = Math.abs(m);
    const whole = Math.floor(a / f);
    let frac = a - whole * f;
    let text = (m < 0 ? '-' : '') + whole;
    if (frac > 0) {
      let digits = decimals;
      while (frac % 10 === 0) {
        frac /= 10;
        digits--;
      }
      text += '.' + String(frac).padStart(digits, '0');
    }
    return text;
  }
  let text = (m / f).toFixed(decimals);
  if (text.includes('.')) text = text.replace(/0+$/, '').replace(/\.$/, '');
  if (text === '' || text === '-0') return '0';
  return text;
}

const commentReplacements: ReadonlyArray<[RegExp, string]> = [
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
  // Controls end a comment at the first ")": none may stand inside one.
  [/[()]/g, ''],
  // Everything else outside printable ASCII, line breaks included.
  [/[^\x20-\x7e]/g, ''],
];

/** The text in plain printable ASCII without parentheses, wrapped in "(" and ")". */
export function gcodeComment(text: string): string {
  let out = text;
  for (const [pattern, replacement] of commentReplacements) out = out.replace(pattern, replacement);
  return `(${out})`;
}

function two(n: number): string {
  return n < 10 ? `0${n}` : String(n);
}

function formatDate(date: Date): string {
  return `${two(date.getDate())}.${two(date.getMonth() + 1)}.${date.getFullYear()}`;
}

export const invalidMoveMessage = 'Die Werkzeugbahn enthält ungültige Koordinaten – kein G-Code geschrieben.';

/** Lines of one file with block numbers, the modal position and feed, and the spindle. */
class GcodeProgram {
  readonly lines: string[] = [];
  private block = 0;
  /** Last written position; each axis holds what the control was last told. */
  private pos: [number | null, number | null, number | null] = [null, null, null];
  private feed: number | null = null;
  spindleRpm: number | null = null;
  spindleSwitched = false;

  constructor(private readonly numbered: boolean) {}

  raw(line: string): void {
    this.lines.push(line);
  }

  emit(line: string): void {
    if (this.numbered && !line.startsWith('(') && line !== '%') {
      this.block += 10;
      this.lines.push(`N${this.block} ${line}`);
    } else {
      this.lines.push(line);
    }
  }

  get lastZ(): number | null {
    return this.pos[2];
  }

  get position(): Vec3 | null {
    const [x, y, z] = this.pos;
    return x === null || y === null || z === null ? null : [x, y, z];
  }

  /** One G0/G1/G2/G3 line, or none when nothing would move. */
  motion(code: string, to: Vec3, feed: number | undefined, arcCentre?: readonly [number, number]): void {
    const pos = this.pos;
    const start = this.position;
    let line = code;
    let written = false;
    const next: [number | null, number | null, number | null] = [pos[0], pos[1], pos[2]];
    for (let axis = 0; axis < 3; axis++) {
      const last = pos[axis];
      const always = arcCentre !== undefined && axis < 2;
      if (always || last === null || Math.abs(to[axis] - last) > axisTolerance) {
        line += ' ' + axisLetters[axis] + formatGcodeNumber(to[axis]);
        next[axis] = to[axis];
        written = true;
      }
    }
    if (!written) return;
    if (arcCentre && start) {
      line += ' I' + formatGcodeNumber(arcCentre[0] - start[0]) + ' J' + formatGcodeNumber(arcCentre[1] - start[1]);
    }
    if (code !== 'G0' && feed !== undefined && feed !== this.feed) {
      line += ' F' + formatGcodeNumber(feed, 0);
      this.feed = feed;
    }
    this.emit(line);
    this.pos = next;
  }
}

const axisLetters = ['X', 'Y', 'Z'];

function finiteMove(m: ToolpathMove): boolean {
  const ok = (v: number | undefined) => v === undefined || Number.isFinite(v);
  return m.to.every((v) => Number.isFinite(v)) && ok(m.f) && (!m.c || (Number.isFinite(m.c[0]) && Number.isFinite(m.c[1])));
}

function writeMove(program: GcodeProgram, move: ToolpathMove, shift: number, arcs: boolean): void {
  const to: Vec3 = [move.to[0], move.to[1], move.to[2] + shift];
  if (move.t === 'rapid') {
    program.motion('G0', to, undefined);
    return;
  }
  if (move.t === 'feed' || !move.c) {
    program.motion('G1', to, move.f);
    return;
  }
  const p = program.position;
  if (!p) return;
  if (!arcs || Math.abs(p[2] - to[2]) > axisTolerance) {
    // Helices and arcs the control should not interpolate become short lines.
    const arc: ContourArc = { type: 'arc', a: [p[0], p[1]], b: [to[0], to[1]], c: [move.c[0], move.c[1]], cw: !!move.cw };
    const points = flattenArcSegment(arc, arcChordTolerance);
    points.forEach((q, i) => {
      const z = p[2] + ((to[2] - p[2]) * (i + 1)) / points.length;
      program.motion('G1', [q[0], q[1], z], move.f);
    });
    return;
  }
  program.motion(move.cw ? 'G2' : 'G3', to, move.f, move.c);
}

/**
 * The NC program of the job, CR LF line ends, ending with CR LF. Throws the
 * German `invalidMoveMessage` when a move holds a coordinate or feed that is
 * not a finite number, so no control ever receives "XNaN".
 */
export function writeGcode(job: GcodeJob): string {
  const { machine, stock, tool } = job;
  for (const { path } of job.paths) {
    if (!path.moves.every(finiteMove)) throw new Error(invalidMoveMessage);
  }
  const shift = stock.zZero === 'bottom' ? stock.thickness : 0;
  const safe = machine.safeZ + shift;
  const program = new GcodeProgram(machine.lineNumbers);
  const label = toolTypeLabels[tool.type] ?? '';

  program.raw('%');
  program.emit(gcodeComment(`Quarvel - ${job.projectName} - ${formatDate(job.date ?? new Date())}`));
  program.emit(gcodeComment(`T${tool.number} ${label} D${formatGcodeNumber(tool.diameter)} mm - ${tool.name}`));
  program.emit(
    gcodeComment(
      stock.zZero === 'bottom'
        ? 'Nullpunkt: X0 Y0 vorne links, Z0 = Werkstueck-Unterseite'
        : 'Nullpunkt: X0 Y0 vorne links, Z0 = Werkstueck-Oberflaeche',
    ),
  );
  program.emit(gcodeComment(`Material ${formatGcodeNumber(stock.thickness)} mm`));
  if (job.minutes !== undefined && Number.isFinite(job.minutes)) {
    program.emit(gcodeComment(`Fraeszeit ca. ${Math.ceil(job.minutes)} min`));
  }
  program.emit('G90');
  program.emit('G71');
  program.emit('G17');
  // Not a motion of the modal position: the first move still writes all three axes.
  program.emit(`G0 Z${formatGcodeNumber(safe)}`);

  for (const { name, path } of job.paths) {
    program.emit(gcodeComment(name));
    if (machine.spindle && path.rpm > 0 && program.spindleRpm !== path.rpm) {
      program.emit(`M3 S${formatGcodeNumber(path.rpm, 0)}`);
      program.spindleRpm = path.rpm;
      program.spindleSwitched = true;
    }
    for (const move of path.moves) writeMove(program, move, shift, machine.arcs);
  }

  const lastZ = program.lastZ;
  // Within the axis tolerance the control is already there: no empty retract.
  if (lastZ !== null && lastZ < safe - axisTolerance) program.emit(`G0 Z${formatGcodeNumber(safe)}`);
  if (machine.spindle && program.spindleSwitched) program.emit('M5');
  program.emit('M30');
  program.raw('%');
  return program.lines.join('\r\n') + '\r\n';
}
