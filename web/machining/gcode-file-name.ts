// File names of the NC programs: ASCII letters, digits, ".", "_" and "-" only,
// so that a name taken from the project or a tool list can never leave the
// folder it is written to.
import { formatGcodeNumber, gcodeComment } from './gcode';
import type { Tool } from './tools';
import { toolTypeLabels } from './tools';

function fileNamePart(text: string): string {
  return gcodeComment(text)
    .slice(1, -1)
    .replace(/[^A-Za-z0-9._-]+/g, '_')
    .replace(/_+/g, '_')
    .replace(/^_+|_+$/g, '');
}

/**
 * The tool number as written into a file name: a whole number ≥ 1, else
 * nothing. Tool numbers come from imported tool lists and project files and
 * are not checked there; a text such as "../x" must not become part of a path.
 */
export function toolNumberForFileName(number: unknown): string {
  return typeof number === 'number' && Number.isSafeInteger(number) && number >= 1 ? String(number) : '';
}

/** "<project>_T<number>_<type label>_<diameter>mm.nc"; an empty project part becomes "Projekt". */
export function gcodeFileName(projectName: string, tool: Tool): string {
  const project = fileNamePart(projectName) || 'Projekt';
  const label = fileNamePart(toolTypeLabels[tool.type] ?? '');
  const diameter = fileNamePart(formatGcodeNumber(tool.diameter));
  return `${project}_T${toolNumberForFileName(tool.number)}_${label}_${diameter}mm.nc`;
}

/**
 * The names made unique within one output: the first keeps its name, a later
 * one that equals an earlier name (ignoring case, as many file systems do)
 * gets "_2", "_3" … before its extension. Tool numbers are not unique, so two
 * tools may well give the same name, and one file must never overwrite another.
 */
export function uniqueFileNames(names: readonly string[]): string[] {
  const taken = new Set<string>();
  return names.map((name) => {
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name;
    const ext = dot > 0 ? name.slice(dot) : '';
    let candidate = name;
    for (let k = 2; taken.has(candidate.toLowerCase()); k++) candidate = `${stem}_${k}${ext}`;
    taken.add(candidate.toLowerCase());
    return candidate;
  });
}
