// Binding entities and bodies into groups that are selected together, and
// dissolving them again; with the body split, the list `groupCommands`.
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition } from '../commands/command-types';
import { refuse } from './solid-support';
import { runSplitBody } from './split-body';

const idsOf = (s: { entities: readonly { id: string }[]; bodies: readonly { id: string }[] }): string[] => [
  ...s.entities.map((e) => e.id),
  ...s.bodies.map((b) => b.id),
];

export async function runGroup(ctx: CommandContext): Promise<void> {
  const ids = idsOf(await ctx.getSelection('Objekte zum Gruppieren wählen (mindestens zwei)', { bodies: true }));
  if (ctx.doc.group(ids) === null) return refuse(ctx, 'Bitte mindestens zwei Objekte wählen.');
  ctx.doc.select(ids, 'replace');
  ctx.message('Gruppiert – ein Antippen wählt jetzt die ganze Gruppe.');
}

export async function runUngroup(ctx: CommandContext): Promise<void> {
  const n = ctx.doc.ungroup(idsOf(await ctx.getSelection('Gruppe wählen', { bodies: true })));
  if (n === 0) return refuse(ctx, 'Die Auswahl ist keine Gruppe.');
  ctx.message(n === 1 ? 'Gruppe aufgelöst.' : `${n} Gruppen aufgelöst.`);
}

export const groupCommands: readonly CommandDefinition[] = [
  { id: 'group', label: 'Gruppieren', aliases: ['GRP', 'Group', 'Gruppe'], group: 'edit', icon: 'group', run: runGroup },
  {
    id: 'ungroup',
    label: 'Gruppe auflösen',
    short: 'Grp. auflösen',
    aliases: ['UGRP', 'Ungroup', 'Entgruppieren'],
    group: 'edit',
    icon: 'ungroup',
    run: runUngroup,
  },
  {
    id: 'splitBody',
    label: 'Körper zerlegen',
    short: 'Trennen',
    aliases: ['ZER', 'ExplodeSolid', 'Zerlegen'],
    group: 'solid',
    icon: 'splitBody',
    run: runSplitBody,
  },
];
