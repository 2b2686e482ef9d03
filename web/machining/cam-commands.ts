// The twelve CAM commands of the toolbar tab "Fräsen": eight make an
// operation from the picked curves or bodies, four open the CAM panel's
// dialogs and actions.
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import type { Entity } from '../document/entity';
import { isCurveClosed } from '../geometry/curve';
import type { ContourSide, OperationKind } from './cam-job';
import { isMachinableBody, isMachinableEntity } from './cam-panel-input';

/** What the commands need of the workspace and its CAM panel. */
export interface CamCommandHooks {
  addOperation(kind: OperationKind, ids: readonly string[], side?: ContourSide): void | Promise<unknown>;
  openStock(): void;
  openTools(): void;
  simulate(): void | Promise<void>;
  exportGcode(): void | Promise<void>;
}

export const camCommandIds: readonly string[] = [
  'camOutside',
  'camInside',
  'camOnLine',
  'camPocket',
  'camDrill',
  'camEngrave',
  'camRough',
  'camFinish',
  'camTools',
  'camStock',
  'camSimulate',
  'camGcode',
];

const closedCurve = (e: Entity) => isMachinableEntity(e) && isCurveClosed(e.curve);
const anyCurve = (e: Entity) => isMachinableEntity(e);
const circle = (e: Entity) => isMachinableEntity(e) && e.curve.type === 'circle';

interface CurveCommand {
  id: string;
  label: string;
  short: string;
  aliases: string[];
  kind: OperationKind;
  side?: ContourSide;
  filter: (e: Entity) => boolean;
  prompt: string;
}

const curveCommands: readonly CurveCommand[] = [
  {
    id: 'camOutside',
    label: 'Kontur außen',
    short: 'Außen',
    aliases: ['KA'],
    kind: 'contour',
    side: 'outside',
    filter: closedCurve,
    prompt: 'Geschlossene Kurven wählen (Teil ausschneiden), Enter',
  },
  {
    id: 'camInside',
    label: 'Kontur innen',
    short: 'Innen',
    aliases: ['KI'],
    kind: 'contour',
    side: 'inside',
    filter: closedCurve,
    prompt: 'Geschlossene Kurven wählen (Ausschnitt/Loch), Enter',
  },
  {
    id: 'camOnLine',
    label: 'Auf der Linie',
    short: 'Auf Linie',
    aliases: ['AL'],
    kind: 'contour',
    side: 'on',
    filter: anyCurve,
    prompt: 'Kurven wählen (Fräsermitte auf der Linie), Enter',
  },
  {
    id: 'camPocket',
    label: 'Tasche',
    short: 'Tasche',
    aliases: ['TA'],
    kind: 'pocket',
    filter: closedCurve,
    prompt: 'Geschlossene Kurven der Tasche wählen (innen liegende = Inseln), Enter',
  },
  { id: 'camDrill', label: 'Bohren', short: 'Bohren', aliases: ['BO'], kind: 'drill', filter: circle, prompt: 'Kreise wählen, Enter' },
  {
    id: 'camEngrave',
    label: 'Gravur',
    short: 'Gravur',
    aliases: ['GR'],
    kind: 'engrave',
    side: 'on',
    filter: anyCurve,
    prompt: 'Linien/Kurven zum Gravieren wählen, Enter',
  },
];

const bodyPrompt = 'Körper fürs 3D-Fräsen wählen, Enter';

export function camCommands(hooks: CamCommandHooks): CommandDefinition[] {
  const fromCurves = (c: CurveCommand): CommandDefinition => ({
    id: c.id,
    label: c.label,
    short: c.short,
    aliases: c.aliases,
    group: 'cam',
    icon: c.id,
    run: async (ctx: CommandContext) => {
      const picked = await ctx.getObjects(c.prompt, { filter: c.filter });
      if (picked.length === 0) return;
      await hooks.addOperation(
        c.kind,
        picked.map((e) => e.id),
        c.side,
      );
    },
  });
  const fromBodies = (id: string, label: string, short: string, alias: string, kind: OperationKind): CommandDefinition => ({
    id,
    label,
    short,
    aliases: [alias],
    group: 'cam',
    icon: id,
    run: async (ctx: CommandContext) => {
      const bodies = await ctx.getBodies(bodyPrompt, { filter: isMachinableBody });
      if (bodies.length === 0) return;
      await hooks.addOperation(
        kind,
        bodies.map((b) => b.id),
      );
    },
  });
  const action = (id: string, label: string, short: string, aliases: string[], run: () => void | Promise<void>): CommandDefinition => ({
    id,
    label,
    short,
    aliases,
    group: 'cam',
    icon: id,
    run: async () => {
      await run();
    },
  });
  return [
    ...curveCommands.map(fromCurves),
    fromBodies('camRough', '3D Schruppen', '3D Schrupp.', '3S', 'rough3d'),
    fromBodies('camFinish', '3D Schlichten', '3D Schlicht.', '3F', 'finish3d'),
    action('camTools', 'Werkzeuge', 'Werkzeuge', ['WZ'], () => hooks.openTools()),
    action('camStock', 'Werkstück', 'Werkstück', ['WS'], () => hooks.openStock()),
    action('camSimulate', 'Simulation', 'Simulation', ['SIM'], () => hooks.simulate()),
    action('camGcode', 'G-Code speichern', 'G-Code', ['GC', 'NC'], () => hooks.exportGcode()),
  ];
}
