// The precise 2D drawing commands, in the order the registry lists them.
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import { runCurve, runLine, runPolyline } from './line-commands';
import { runPolygon, runRectangle, runStar } from './polygon-commands';
import { runArc, runCircle, runEllipse } from './round-commands';

const draw = (
  id: string,
  label: string,
  aliases: string[],
  run: (ctx: CommandContext) => Promise<void>,
): CommandDefinition => ({ id, label, aliases, group: 'draw', icon: id, run });

export const drawCommands: readonly CommandDefinition[] = [
  draw('line', 'Linie', ['L', 'Line'], runLine),
  draw('polyline', 'Polylinie', ['PL', 'Polyline'], runPolyline),
  draw('curve', 'Kurve', ['KUR', 'Curve'], runCurve),
  draw('arc', 'Bogen', ['B', 'Arc'], runArc),
  draw('circle', 'Kreis', ['KR', 'Circle'], runCircle),
  draw('ellipse', 'Ellipse', ['EL', 'Ellipse', 'Oval'], runEllipse),
  draw('rectangle', 'Rechteck', ['R', 'Rectangle'], runRectangle),
  draw('polygon', 'Vieleck', ['V', 'Polygon', 'Sechseck'], runPolygon),
  draw('star', 'Stern', ['ST', 'Star'], runStar),
];
