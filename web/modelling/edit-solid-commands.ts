// The solid editing commands of the 3D tabs: Booleans, splits, fillets and
// chamfers, face edits, holes, surface commands and curves from faces and
// sections. Their ids appear in `solidCommands` and `solidEditCommands`.
import type { CommandDefinition } from '../commands/command-types';
import { runChamferEdge, runDifference, runFilletEdge, runIntersection, runUnion } from './edit-solid-commands-booleans';
import { runBooleanSplit, runCutPlane, runSection } from './edit-solid-commands-cuts';
import { runPullFace, runShell } from './edit-solid-commands-faces';
import { runHole } from './edit-solid-commands-hole';
import {
  runCapHoles,
  runExplodeSurface,
  runExtractSurface,
  runFaceBorder,
  runJoinSurfaces,
  runThicken,
} from './edit-solid-commands-surfaces';
import { solidCommand } from './solid-support';

export const solidEditCommandDefinitions: readonly CommandDefinition[] = [
  solidCommand('union', 'Vereinigen', undefined, ['VER', 'BooleanUnion'], runUnion),
  solidCommand('difference', 'Abziehen', undefined, ['AB', 'BooleanDifference'], runDifference),
  solidCommand('intersection', 'Schnittmenge', undefined, ['SM', 'BooleanIntersection'], runIntersection),
  solidCommand('filletEdge', 'Kanten verrunden', 'Kante rund', ['KV', 'FilletEdge'], runFilletEdge),
  solidCommand('chamferEdge', 'Kanten fasen', 'Kante Fase', ['KF', 'ChamferEdge'], runChamferEdge),
  solidCommand('booleanSplit', 'Zerteilen', undefined, ['ZT', 'BooleanSplit', 'Split'], runBooleanSplit),
  solidCommand('cutPlane', 'Durchschneiden', 'Schneiden', ['DS', 'WireCut', 'Schneiden'], runCutPlane),
  solidCommand('shell', 'Aushöhlen', undefined, ['AH', 'Shell'], runShell),
  solidCommand('pullFace', 'Fläche ziehen', undefined, ['FZ', 'ExtrudeSrf', 'PushPull', 'MoveFace'], runPullFace),
  solidCommand('hole', 'Bohrung', undefined, ['BOH', 'RoundHole', 'Loch'], runHole),
  solidCommand('thicken', 'Fläche aufdicken', 'Aufdicken', ['FD', 'OffsetSrf', 'Thicken'], runThicken),
  solidCommand('joinSrf', 'Flächen verbinden', 'Verbinden', ['FV', 'JoinSrf'], runJoinSurfaces),
  solidCommand('capHoles', 'Öffnungen schließen', 'Schließen', ['OS', 'Cap', 'Deckel'], runCapHoles),
  solidCommand('extractSrf', 'Fläche kopieren', 'Fl. kopieren', ['FK', 'ExtractSrf', 'DupFace'], runExtractSurface),
  solidCommand('explodeSrf', 'In Flächen zerlegen', 'In Flächen', ['IF', 'ExplodePolysurface'], runExplodeSurface),
  solidCommand('faceBorder', 'Flächenrand als Kurve', 'Rand → Kurve', ['FR', 'DupFaceBorder', 'DupBorder'], runFaceBorder),
  solidCommand('section', 'Schnittkurve', undefined, ['SKU', 'Section'], runSection),
];
