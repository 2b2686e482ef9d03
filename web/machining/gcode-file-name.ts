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
