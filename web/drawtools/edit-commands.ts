// The 2D edit commands, in the order the registry lists them.
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import { runChamfer, runChamferCorners, runFillet, runFilletCorners } from './edit-commands-fillet';
import { runMirror, runRotate, runScale } from './edit-commands-in-plane';
import { runDelete, runExplode, runJoin } from './edit-commands-join';
import { runCopy, runMove } from './edit-commands-move';
import { runExtend, runTrim } from './edit-commands-trim';

export {
  axisRotationMatrix,
  copyObjects,
  editEpsilon,
  moveObjects,
  rotateObjects,
  transformEntity,
  type TransformedEntity,
  type WorldAxis,
} from './edit-commands-transforms';

const edit = (
  id: string,
  label: string,
  aliases: string[],
  run: (ctx: CommandContext) => Promise<void>,
  icon: string = id,
  short?: string,
): CommandDefinition => ({ id, label, ...(short ? { short } : {}), aliases, group: 'edit', icon, run });

export const editCommands: readonly CommandDefinition[] = [
  edit('move', 'Verschieben', ['VS', 'M', 'Move'], runMove),
  edit('copy', 'Kopieren', ['KO', 'C', 'Copy'], runCopy),
  edit('rotate', 'Drehen', ['DR', 'RO', 'Rotate'], runRotate),
  edit('mirror', 'Spiegeln', ['SP', 'MI', 'Mirror'], runMirror),
  edit('scale', 'Skalieren', ['SK', 'SC', 'Scale'], runScale),
  edit('trim', 'Trimmen', ['TR', 'Trim'], runTrim),
  edit('extend', 'Verlängern', ['VL', 'Extend'], runExtend),
  edit('fillet', 'Verrunden', ['VR', 'F', 'Fillet', 'Abrunden'], runFillet),
  edit('chamfer', 'Fasen', ['FA', 'CHA', 'Chamfer'], runChamfer),
  edit('filletCorners', 'EckenVerrunden', ['EV', 'FilletCorners'], runFilletCorners, 'filletCorners', 'Ecken rund'),
  edit('chamferCorners', 'EckenFasen', ['ECF', 'ChamferCorners'], runChamferCorners, 'chamferCorners', 'Ecken Fase'),
  edit('join', 'Verbinden', ['VB', 'J', 'Join'], runJoin),
  edit('explode', 'Auflösen', ['AU', 'X', 'Explode'], runExplode),
  edit('delete', 'Löschen', ['Delete', 'Entf'], runDelete, 'trash'),
];
