// The one place that decides which commands the workspace has and in which order they are
// registered, and which of them the toolbar shows in its tabs. The order matters: the command
// search lists matches in registration order, and a later name wins over an earlier one.
import { isNotAndroid } from '../base/platform';
import type { CommandDefinition } from '../commands/command-types';
import { dimensionCommands } from '../drawtools/dimension-commands';
import { drawCommands } from '../drawtools/draw-commands';
import { editCommands } from '../drawtools/edit-commands';
import { fillCommands } from '../drawtools/fill-commands';
import { textCommands } from '../drawtools/text-commands';
import { arrayCommands } from '../modelling/array-commands';
import { solidEditCommandDefinitions } from '../modelling/edit-solid-commands';
import { freeformCommands } from '../modelling/freeform-commands';
import { groupCommands } from '../modelling/group-commands';
import { sketchTo3DCommand } from '../modelling/sketch-to-3d';
import { solidCommands, solidCreationCommands } from '../modelling/solid-commands';
import { camCommandIds } from '../machining/cam-commands';

/** The solid definitions come from several modules; `solidCommands` fixes their order. */
function orderedSolidCommands(): CommandDefinition[] {
  const byId = new Map<string, CommandDefinition>();
  for (const def of [sketchTo3DCommand, ...solidCreationCommands, ...solidEditCommandDefinitions, ...arrayCommands]) byId.set(def.id, def);
  return solidCommands.map((id) => byId.get(id)).filter((d): d is CommandDefinition => d !== undefined);
}

/** The built-in lists in their fixed order, followed by the workspace's `extra` list. */
export function buildCommandList(extra: readonly CommandDefinition[] = []): CommandDefinition[] {
  return [
    ...drawCommands,
    ...dimensionCommands,
    ...editCommands,
    ...groupCommands,
    ...fillCommands,
    ...textCommands,
    ...orderedSolidCommands(),
    ...freeformCommands,
    ...extra,
  ];
}

/** Ids that occur more than once, and typed names (label, id, alias) claimed by two commands. */
export function commandListConflicts(list: readonly CommandDefinition[]): { ids: string[]; names: string[] } {
  const seen = new Set<string>();
  const ids: string[] = [];
  const owner = new Map<string, string>();
  const names: string[] = [];
  for (const def of list) {
    if (seen.has(def.id)) ids.push(def.id);
    seen.add(def.id);
    for (const name of new Set([def.label, def.id, ...def.aliases].map((n) => n.toLowerCase()))) {
      const previous = owner.get(name);
      if (previous !== undefined && previous !== def.id) names.push(`${name}: ${previous} / ${def.id}`);
      owner.set(name, def.id);
    }
  }
  return { ids, names };
}

export type ToolbarTabId = 'draw' | 'edit' | 'solid' | 'solidEdit' | 'cam';

export interface ToolbarTab {
  readonly id: ToolbarTabId;
  readonly label: string;
  readonly ids: readonly string[];
}

/** The tabs for a platform; Android has no CAM and so no "Fräsen" tab. */
export function toolbarTabsFor(withCam: boolean): readonly ToolbarTab[] {
  const tabs: ToolbarTab[] = [
    {
      id: 'draw',
      label: 'Zeichnen',
      ids: ['sketch', 'freehand', 'line', 'polyline', 'curve', 'arc', 'circle', 'ellipse', 'rectangle', 'polygon', 'star', 'text'],
    },
    {
      id: 'edit',
      label: 'Bearbeiten',
      ids: [
        'move', 'copy', 'rotate', 'mirror', 'scale', 'arrayLinear', 'arrayPolar', 'offset', 'trim', 'extend', 'fillet', 'chamfer',
        'filletCorners', 'chamferCorners', 'join', 'explode', 'sketchToCurve', 'pointsOn', 'group', 'ungroup', 'delete',
      ],
    },
    {
      id: 'solid',
      label: '3D',
      ids: [
        'quarvel', 'extrude', 'extrudeTaper', 'revolve', 'loft', 'sweep', 'pipe', 'box', 'cylinder', 'sphere', 'cone', 'tube', 'torus',
        'pyramid', 'planarSrf', 'edgeSrf', 'networkSrf', 'freeformSrf', 'freeformEdit',
      ],
    },
    {
      id: 'solidEdit',
      label: '3D ändern',
      ids: [
        'union', 'difference', 'intersection', 'booleanSplit', 'cutPlane', 'splitBody', 'filletEdge', 'chamferEdge', 'shell', 'pullFace',
        'hole', 'thicken', 'joinSrf', 'capHoles', 'extractSrf', 'explodeSrf', 'section', 'faceBorder',
      ],
    },
  ];
  if (withCam) tabs.push({ id: 'cam', label: 'Fräsen', ids: camCommandIds });
  return tabs;
}

/** The toolbar tabs of this page, in display order. */
export const toolbarTabs: readonly ToolbarTab[] = toolbarTabsFor(isNotAndroid);

/** The first tab in tab order that lists the command, or null. */
export function tabOfCommand(id: string, tabs: readonly ToolbarTab[] = toolbarTabs): ToolbarTabId | null {
  return tabs.find((t) => t.ids.includes(id))?.id ?? null;
}
