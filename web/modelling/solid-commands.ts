// The 3D creation commands and the two registry lists of the 3D tab. The lists
// also name commands that other modelling modules define (sketch-to-3D,
// Booleans, edits, arrays); the registry matches them by id.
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
import { solidCommand } from './solid-support';

/** The creation commands of this module, by id. */
export const solidCreationCommands: readonly CommandDefinition[] = [
  solidCommand('extrude', 'Extrudieren', 'Extrudieren', ['EX', 'Extrude', 'ExtrudeCrv'], runExtrude),
  solidCommand('revolve', 'Rotieren', 'Rotieren', ['RV', 'Revolve'], runRevolve),
  solidCommand('loft', 'Loft', undefined, ['LO', 'Loft'], runLoft),
  solidCommand('sweep', 'Sweep', undefined, ['SW', 'Sweep1'], runSweep),
  solidCommand('box', 'Quader', undefined, ['QU', 'Box'], runBox),
  solidCommand('cylinder', 'Zylinder', undefined, ['ZY', 'Cylinder'], runCylinder),
  solidCommand('sphere', 'Kugel', undefined, ['KU', 'Sphere'], runSphere),
  solidCommand('planarSrf', 'Ebene Fläche', 'Ebene Fl.', ['EF', 'PlanarSrf'], runPlanarSurface),
  solidCommand('edgeSrf', 'Fläche aus Randkurven', 'Randfläche', ['RF', 'EdgeSrf', 'Patch'], runEdgeSurface),
  solidCommand('networkSrf', 'Netzfläche', undefined, ['NF', 'NetworkSrf'], runNetworkSurface),
  solidCommand('cone', 'Kegel', undefined, ['KEG', 'Cone', 'Kegelstumpf', 'TruncatedCone'], runCone),
  solidCommand('tube', 'Rohr', undefined, ['RO3', 'Tube', 'Hülse'], runTube),
  solidCommand('torus', 'Torus', undefined, ['TO', 'Torus', 'Ring'], runTorus),
  solidCommand('pyramid', 'Pyramide', undefined, ['PYR', 'Pyramid'], runPyramid),
  solidCommand('pipe', 'Rohr an Kurve', undefined, ['RK', 'Pipe', 'Rundstab'], runPipe),
  solidCommand('extrudeTaper', 'Extrudieren mit Schräge', 'Schräg extr.', ['EXS', 'ExtrudeCrvTapered', 'Entformungsschräge'], runExtrudeTaper),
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
