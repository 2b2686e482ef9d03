// The solid editing commands of the 3D tabs: Booleans, splits, fillets and
// chamfers, face edits, holes, surface commands and curves from faces and
// sections. Their ids appear in `solidCommands` and `solidEditCommands`.
import type { CommandContext } from '../commands/command-context';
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

const solid = (
  id: string,
  label: string,
  short: string | undefined,
  aliases: string[],
  run: (ctx: CommandContext) => Promise<void>,
): CommandDefinition => ({ id, label, ...(short ? { short } : {}), aliases, group: 'solid', icon: id, run });

export const solidEditCommandDefinitions: readonly CommandDefinition[] = [
  solid('union', 'Vereinigen', undefined, ['VER', 'BooleanUnion'], runUnion),
  solid('difference', 'Abziehen', undefined, ['AB', 'BooleanDifference'], runDifference),
  solid('intersection', 'Schnittmenge', undefined, ['SM', 'BooleanIntersection'], runIntersection),
  solid('filletEdge', 'Kanten verrunden', 'Kante rund', ['KV', 'FilletEdge'], runFilletEdge),
  solid('chamferEdge', 'Kanten fasen', 'Kante Fase', ['KF', 'ChamferEdge'], runChamferEdge),
  solid('booleanSplit', 'Zerteilen', undefined, ['ZT', 'BooleanSplit', 'Split'], runBooleanSplit),
  solid('cutPlane', 'Durchschneiden', 'Schneiden', ['DS', 'WireCut', 'Schneiden'], runCutPlane),
  solid('shell', 'Aushöhlen', undefined, ['AH', 'Shell'], runShell),
  solid('pullFace', 'Fläche ziehen', undefined, ['FZ', 'ExtrudeSrf', 'PushPull', 'MoveFace'], runPullFace),
  solid('hole', 'Bohrung', undefined, ['BOH', 'RoundHole', 'Loch'], runHole),
  solid('thicken', 'Fläche aufdicken', 'Aufdicken', ['FD', 'OffsetSrf', 'Thicken'], runThicken),
  solid('joinSrf', 'Flächen verbinden', 'Verbinden', ['FV', 'JoinSrf'], runJoinSurfaces),
  solid('capHoles', 'Öffnungen schließen', 'Schließen', ['OS', 'Cap', 'Deckel'], runCapHoles),
  solid('extractSrf', 'Fläche kopieren', 'Fl. kopieren', ['FK', 'ExtractSrf', 'DupFace'], runExtractSurface),
  solid('explodeSrf', 'In Flächen zerlegen', 'In Flächen', ['IF', 'ExplodePolysurface'], runExplodeSurface),
  solid('faceBorder', 'Flächenrand als Kurve', 'Rand → Kurve', ['FR', 'DupFaceBorder', 'DupBorder'], runFaceBorder),
  solid('section', 'Schnittkurve', undefined, ['SKU', 'Section'], runSection),
];
