// The workspace's own commands: view toggles, paint colours, photo, control points, undo, redo and
// select all. Pieces they open that are built separately come in through the workspace hooks.
import type { CommandContext } from '../commands/command-context';
import type { CommandDefinition, CommandGroup } from '../commands/command-types';
import type { Entity } from '../document/entity';

export interface OwnCommandHooks {
  /** Toggles the details box; answers whether it is on now. */
  toggleDetails(): boolean;
  toggleObjectInfo(): boolean;
  openFillColor(): void;
  openStrokeColor(): void;
  insertImage(): void;
  /** Shows the control-point grips of the entities; answers how many grips are shown. */
  showGrips(entities: readonly Entity[]): number;
  hideGrips(): void;
}

const own = (
  id: string,
  label: string,
  aliases: string[],
  group: CommandGroup,
  icon: string,
  run: (ctx: CommandContext) => Promise<void>,
  short?: string,
): CommandDefinition => ({ id, label, short, aliases, group, icon, run });

// Pickers and dialogs start a tick later, so the command has ended before they take the focus.
const later = (action: () => void) => () => {
  setTimeout(action, 0);
  return Promise.resolve();
};

const plainGeometry = (e: Entity): boolean => !e.sketch && !e.dim;

export function ownCommands(hooks: OwnCommandHooks): CommandDefinition[] {
  return [
    own('details', 'Details', ['Details', 'HUD', 'LiveWerte'], 'view', 'details', async (ctx) => {
      ctx.message(
        hooks.toggleDetails()
          ? 'Details an: Länge und Winkel beim Zeichnen; markierte Objekte – Wert antippen zum Ändern'
          : 'Details aus',
      );
    }),
    own('fillColor', 'Füllfarbe', ['FillColor', 'Fuellfarbe'], 'edit', 'fillColor', later(hooks.openFillColor)),
    own('strokeColor', 'Konturfarbe', ['StrokeColor', 'Kontur'], 'edit', 'strokeColor', later(hooks.openStrokeColor)),
    own('insertImage', 'Foto einfügen', ['Bild', 'Foto', 'Image', 'Picture', 'BildEinfuegen'], 'view', 'image', later(hooks.insertImage), 'Foto'),
    own(
      'objectInfo',
      'Objekt-Info',
      ['ObjektInfo', 'Eigenschaften', 'Lage', 'Groesse'],
      'view',
      'objInfo',
      async (ctx) => {
        ctx.message(
          hooks.toggleObjectInfo() ? 'Objekt-Info an: Lage und Größe der Auswahl – Wert antippen zum Ändern' : 'Objekt-Info aus',
        );
      },
      'Info',
    ),
    own(
      'pointsOn',
      'Kontrollpunkte',
      ['F10', 'KP', 'PointsOn'],
      'edit',
      'points',
      async (ctx) => {
        const entities = await ctx.getObjects('Kurven für Kontrollpunkte wählen', { filter: plainGeometry });
        const shown = hooks.showGrips(entities);
        ctx.doc.clearSelection();
        if (shown === 0) ctx.message('Diese Kurven haben keine einzeln bearbeitbaren Punkte (Polykurven erst auflösen).', 'error');
        else ctx.message('Punkte mit der linken Maustaste ziehen · Esc oder F11 = Kontrollpunkte aus');
      },
      'Punkte',
    ),
    own('pointsOff', 'KontrollpunkteAus', ['F11', 'PointsOff'], 'edit', 'points', async () => hooks.hideGrips()),
    own('undo', 'Rückgängig', ['Undo'], 'view', 'undo', async (ctx) => {
      const label = ctx.doc.undo();
      ctx.message(label !== null ? `Rückgängig: ${label}` : 'Nichts mehr rückgängig zu machen.');
    }),
    own('redo', 'Wiederherstellen', ['Redo'], 'view', 'redo', async (ctx) => {
      const label = ctx.doc.redo();
      ctx.message(label !== null ? `Wiederhergestellt: ${label}` : 'Nichts wiederherzustellen.');
    }),
    own('selectAll', 'AllesWählen', ['SelAll'], 'view', 'check', async (ctx) => ctx.doc.selectAll()),
  ];
}
