// G-code output of the CAM panel: which files the enabled operations make
// (one per tool, or one in all), and writing them where the user chooses.
import { isAndroid } from '../base/platform';
import { isAppShell } from '../base/shell';
import { writeChosenFile, writeFileAt } from '../base/file-access';
import type { CamJob, CamOperation } from './cam-job';
import { operationProblems } from './cam-job';
import { writeGcode } from './gcode';
import { gcodeFileName, toolNumberForFileName, uniqueFileNames } from './gcode-file-name';
import type { ToolpathResult } from './toolpath';
import type { Tool } from './tools';
import { countText } from '../base/german-count';

export interface GcodeFile {
  readonly name: string;
  readonly text: string;
  readonly tool: Tool;
}

export interface OperationOutcome {
  readonly path: ToolpathResult | null;
  readonly minutes: number;
  readonly error?: string;
}

/** Curves of an operation that its program leaves out (deleted, or not on the top view). */
export interface LeftOut {
  readonly name: string;
  /** Curves left out in all. */
  readonly count: number;
  /** Of them, those that are there but not on the top view (the rest are gone). */
  readonly offPlane?: number;
}

/** What an operation's program leaves out: curves that are gone, and curves off the top view. */
export interface LeftOutCount {
  readonly missing: number;
  readonly offPlane: number;
}

export type GcodePlan = { readonly files: GcodeFile[]; readonly leftOut: LeftOut[] } | { readonly refusal: string };

export const severalToolsMessage = 'Mehrere Werkzeuge: bitte „Je Werkzeug eine eigene Datei“ einschalten (Werkstück …).';
export const nothingEnabledMessage = 'Keine aktive Bearbeitung – es gibt nichts zu schreiben.';

/**
 * An outside contour as deep as the stock (or deeper) cuts the part free: whatever runs
 * after it works on a part held by its tabs at most.
 */
export function cutsPartFree(op: CamOperation, job: CamJob): boolean {
  return op.kind === 'contour' && op.side === 'outside' && op.depth >= job.stock.thickness - 1e-9;
}

/**
 * The files of the job's enabled operations, or the refusal that stops output:
 * an operation's problems or computation error, or several tools in one file.
 * Outside contours that cut the part free come last: in one file after the other
 * operations, with one file per tool in files of their own after all others.
 * `leftOutOf` counts the curves an operation's program leaves out.
 */
export function planGcodeFiles(
  job: CamJob,
  projectName: string,
  toolOf: (id: string) => Tool | undefined,
  outcomeOf: (op: CamOperation) => OperationOutcome | undefined,
  date?: Date,
  leftOutOf: (op: CamOperation) => LeftOutCount = () => ({ missing: 0, offPlane: 0 }),
): GcodePlan {
  const ops = job.operations.filter((o) => o.enabled);
  if (ops.length === 0) return { refusal: nothingEnabledMessage };
  const refusals: string[] = [];
  for (const op of ops) {
    const problems = operationProblems(op, toolOf(op.toolId));
    const outcome = outcomeOf(op);
    const reason = problems.length > 0 ? problems.join(', ') : (outcome?.error ?? (outcome?.path ? '' : 'nicht berechnet'));
    if (reason !== '') refusals.push(`${op.name}: ${reason}`);
  }
  if (refusals.length > 0) return { refusal: `G-Code nicht möglich – ${refusals[0]}` };

  const first = ops.filter((op) => !cutsPartFree(op, job));
  const last = ops.filter((op) => cutsPartFree(op, job));
  const groups: CamOperation[][] = [];
  if (job.machine.splitByTool) {
    for (const part of [first, last]) {
      const byTool = new Map<string, CamOperation[]>();
      for (const op of part) {
        let group = byTool.get(op.toolId);
        if (!group) {
          group = [];
          byTool.set(op.toolId, group);
          groups.push(group);
        }
        group.push(op);
      }
    }
  } else {
    if (new Set(ops.map((o) => o.toolId)).size > 1) return { refusal: severalToolsMessage };
    groups.push([...first, ...last]);
  }
  const leftOut = ops.flatMap((op): LeftOut[] => {
    const { missing, offPlane } = leftOutOf(op);
    const count = missing + offPlane;
    return count > 0 ? [{ name: op.name, count, offPlane }] : [];
  });

  const texts = groups.map((group) => {
    const tool = toolOf(group[0].toolId) as Tool;
    const minutes = group.reduce((sum, op) => sum + (outcomeOf(op)?.minutes ?? 0), 0);
    const text = writeGcode({
      projectName,
      tool,
      paths: group.map((op) => ({ name: op.name, path: outcomeOf(op)?.path as ToolpathResult })),
      stock: job.stock,
      machine: job.machine,
      minutes,
      ...(date ? { date } : {}),
    });
    return { name: gcodeFileName(projectName, tool), text, tool };
  });
  const names = uniqueFileNames(texts.map((t) => t.name));
  return { files: texts.map((t, i): GcodeFile => ({ ...t, name: names[i] })), leftOut };
}

/** The path minus its last component. */
function directoryOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut >= 0 ? path.slice(0, cut) : '';
}

/**
 * Offers the first file in a save dialog; the others follow into the same
 * folder on the desktop, or each through its own dialog elsewhere. Resolves
 * false when the first dialog was cancelled; write failures throw.
 */
export async function writeGcodeFiles(files: readonly GcodeFile[]): Promise<boolean> {
  if (files.length === 0) return false;
  const [first, ...rest] = files;
  const chosen = await writeChosenFile(first.name, { name: 'G-Code (WinPC-NC)', extension: 'nc' }, first.text);
  if (chosen === null) return false;
  const desktop = isAppShell && !isAndroid;
  const dir = directoryOf(chosen);
  for (const file of rest) {
    if (desktop && dir !== '') await writeFileAt(`${dir}/${file.name}`, new TextEncoder().encode(file.text));
    else await writeChosenFile(file.name, { name: 'G-Code', extension: 'nc' }, file.text);
  }
  return true;
}

/** The question asked before writing programs that leave curves out. */
export function leftOutQuestion(leftOut: readonly LeftOut[]): string {
  return leftOut
    .map((l) => {
      const offPlane = l.offPlane ?? 0;
      const missing = l.count - offPlane;
      const parts = [
        ...(missing > 0 ? [countText(missing, 'Kurve fehlt', 'Kurven fehlen')] : []),
        ...(offPlane > 0 ? [`${countText(offPlane, 'Kurve liegt', 'Kurven liegen')} nicht in der Draufsicht`] : []),
      ];
      return `${parts.join(', ')} in „${l.name}“ – trotzdem schreiben?`;
    })
    .join(' ');
}

/**
 * "G-Code gespeichert", or the count with the T numbers in file order, written
 * as they stand in the file names. When two files carry the same T number the
 * list alone would not tell them apart, so the file names follow. Curves left
 * out are named after it.
 */
export function gcodeSavedText(files: readonly GcodeFile[], leftOut: readonly LeftOut[] = []): string {
  const omitted = leftOut.length > 0 ? ` – ausgelassen: ${leftOut.map((l) => `${countText(l.count, 'Kurve', 'Kurven')} in „${l.name}“`).join(', ')}` : '';
  if (files.length === 1) return `G-Code gespeichert${omitted}`;
  const numbers = files.map((f) => `T${toolNumberForFileName(f.tool.number)}`);
  const names = new Set(numbers).size < numbers.length ? ` (${files.map((f) => f.name).join(', ')})` : '';
  return `${files.length} G-Code-Dateien gespeichert (je Werkzeug eine) – Reihenfolge: ${numbers.join(', ')}${names}${omitted}`;
}
