// The 3D creation commands and the two registry lists of the 3D tab. The lists
// also name commands that other modelling modules define (sketch-to-3D,
// Booleans, edits, arrays); the registry matches them by id.
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import { runBox, runCone, runCylinder, runPyramid, runSphere, runTorus, runTube } from './primitive-commands';
import {
  runEdgeSurface,
  runExtrude,
  runExtrudeTaper,
  runLoft,
  runNetworkSurface,
  runPipe,
  runPlanarSurface,
  runRevolve,
  runSweep,
} from './profile-commands';

const solid = (
  id: string,
  label: string,
  short: string | undefined,
  aliases: string[],
  run: (ctx: CommandContext) => Promise<void>,
): CommandDefinition => ({ id, label, ...(short ? { short } : {}), aliases, group: 'solid', icon: id, run });

/** The creation commands of this module, by id. */
export const solidCreationCommands: readonly CommandDefinition[] = [
  solid('extrude', 'Extrudieren', 'Extrudieren', ['EX', 'Extrude', 'ExtrudeCrv'], runExtrude),
  solid('revolve', 'Rotieren', 'Rotieren', ['RV', 'Revolve'], runRevolve),
  solid('loft', 'Loft', undefined, ['LO', 'Loft'], runLoft),
  solid('sweep', 'Sweep', undefined, ['SW', 'Sweep1'], runSweep),
  solid('box', 'Quader', undefined, ['QU', 'Box'], runBox),
  solid('cylinder', 'Zylinder', undefined, ['ZY', 'Cylinder'], runCylinder),
  solid('sphere', 'Kugel', undefined, ['KU', 'Sphere'], runSphere),
  solid('planarSrf', 'Ebene Fläche', 'Ebene Fl.', ['EF', 'PlanarSrf'], runPlanarSurface),
  solid('edgeSrf', 'Fläche aus Randkurven', 'Randfläche', ['RF', 'EdgeSrf', 'Patch'], runEdgeSurface),
  solid('networkSrf', 'Netzfläche', undefined, ['NF', 'NetworkSrf'], runNetworkSurface),
  solid('cone', 'Kegel', undefined, ['KEG', 'Cone', 'Kegelstumpf', 'TruncatedCone'], runCone),
  solid('tube', 'Rohr', undefined, ['RO3', 'Tube', 'Hülse'], runTube),
  solid('torus', 'Torus', undefined, ['TO', 'Torus', 'Ring'], runTorus),
  solid('pyramid', 'Pyramide', undefined, ['PYR', 'Pyramid'], runPyramid),
  solid('pipe', 'Rohr an Kurve', undefined, ['RK', 'Pipe', 'Rundstab'], runPipe),
  solid('extrudeTaper', 'Extrudieren mit Schräge', 'Schräg extr.', ['EXS', 'ExtrudeCrvTapered', 'Entformungsschräge'], runExtrudeTaper),
];

/** The 3D tab's edit list, in toolbar order; arrayLinear and arrayPolar are of the group "edit". */
export const solidEditCommands: readonly string[] = [
  'booleanSplit',
  'cutPlane',
  'shell',
  'pullFace',
  'hole',
  'cone',
  'tube',
  'torus',
  'pyramid',
  'pipe',
  'extrudeTaper',
  'arrayLinear',
  'arrayPolar',
  'thicken',
  'joinSrf',
  'capHoles',
  'extractSrf',
  'explodeSrf',
  'faceBorder',
  'section',
];

/** The 3D tab in toolbar order, followed by every entry of `solidEditCommands`. */
export const solidCommands: readonly string[] = [
  'quarvel',
  'extrude',
  'revolve',
  'loft',
  'sweep',
  'box',
  'cylinder',
  'sphere',
  'union',
  'difference',
  'intersection',
  'filletEdge',
  'chamferEdge',
  'planarSrf',
  'edgeSrf',
  'networkSrf',
  ...solidEditCommands,
];
