// The workspace's own actions, shared by the keys, the header buttons, the command line, the views
// and the pieces: undo and redo, delete, Escape, the layout toggle, import, photos, the tool wheel,
// the snap settings, and keeping the title and the revision in step with the project.
import { saveSettings } from '../base/app-settings';
import type { SnapSettings } from '../snapping/snap-rules';
import { isTabletUi } from '../base/platform';
import { isAppShell } from '../base/shell';
import { toast } from '../base/toast';
import { listWorkAreas } from '../project/project-data';
import type { WorkspaceParts } from './workspace-parts';
import type { WorkspaceRevision } from './workspace';

export interface WorkspaceActions {
  /** Undo (or redo) a step; a running command other than free-hand sketching is cancelled first. */
  undo(redo: boolean): void;
  /** Removes the selection, or starts the command `delete` when nothing is selected. */
  deleteSelection(): void;
  escape(): void;
  toggleLayout(): void;
  importFile(file?: { bytes: Uint8Array; path: string | null; fileName: string }): void;
  insertPhoto(layerId: string): void;
  /** Opens or closes the tool wheel at a page point; null: the views' centre. */
  toggleToolWheel(at: { x: number; y: number } | null): void;
  /** Stores the snap settings, saves them, hands them to the views and tells every piece. */
  setSnapSettings(snap: SnapSettings): void;
  /** Marks a change of the project that is not a drawing change. */
  markDirty(): void;
  /** Title, window title and the pieces' project name follow the project. */
  refresh(): void;
  /** The drawing's state object, plus a stamp for every other saved change. */
  revision(): WorkspaceRevision;
  /** Places the work areas (the main one and the extra ones) in the views. */
  placeAreas(): void;
}

export function workspaceActions(parts: WorkspaceParts): WorkspaceActions {
  const { project, doc, state, pieces } = parts;
  let stamp = 0;
  let revision: WorkspaceRevision = { drawing: doc.state, stamp };
  let shownName = project.data.name;

  const actions: WorkspaceActions = {
    undo(redo) {
      const { engine, commandLine } = parts;
      if (engine.isRunning && engine.activeCommand?.id !== 'sketch') engine.cancel();
      const label = redo ? doc.redo() : doc.undo();
      if (label !== null) commandLine.flash(redo ? `Wiederhergestellt: ${label}` : `Rückgängig: ${label}`);
      // The touch interface hides the disabled header buttons, so an empty history is said aloud.
      else if (isTabletUi) toast(redo ? 'Nichts zum Wiederherstellen' : 'Nichts mehr rückgängig zu machen');
    },
    deleteSelection() {
      const { engine } = parts;
      if (engine.activeCommand?.id === 'delete') return;
      if (engine.isRunning) engine.cancel();
      const ids = [...doc.selection];
      if (ids.length === 0) {
        if (engine.commands.has('delete')) engine.submit('delete');
        return;
      }
      doc.removeEntities(ids, 'Löschen');
      toast(`${ids.length === 1 ? '1 Objekt' : `${ids.length} Objekte`} gelöscht – „Rückgängig“ holt es zurück`);
    },
    escape() {
      for (const piece of pieces) piece.onEscape?.();
      if (!parts.engine.isRunning && parts.tools.grips.active) {
        parts.tools.hideGrips();
        return;
      }
      parts.engine.escape();
    },
    toggleLayout() {
      parts.viewport.toggleMaximize();
      parts.frame.setLayout(parts.viewport.maximized !== null);
    },
    importFile(file) {
      const importer = pieces.find((p) => p.importFile);
      if (importer?.importFile) importer.importFile(file);
      else parts.commandLine.flash('Diese Arbeitsfläche ist ohne Import zusammengestellt.', 'error');
    },
    insertPhoto(layerId) {
      const photos = pieces.find((p) => p.insertPhoto);
      if (photos?.insertPhoto) photos.insertPhoto(layerId);
      else parts.commandLine.flash('Diese Arbeitsfläche ist ohne „Foto einfügen“ zusammengestellt.', 'error');
    },
    toggleToolWheel(at) {
      pieces.find((p) => p.toggleToolWheel)?.toggleToolWheel?.(at);
    },
    setSnapSettings(next) {
      state.snap = next;
      saveSettings({ snap: next });
      parts.viewport.setSnap(next);
      for (const piece of pieces) piece.onSnapChange?.(next);
    },
    markDirty() {
      stamp++;
      project.dirty = true;
      actions.placeAreas();
      parts.viewport.setGridSpacing(project.data.grid.spacingMm);
      actions.refresh();
    },
    refresh() {
      if (state.disposed) return;
      const name = project.data.name;
      if (name !== shownName) {
        shownName = name;
        for (const piece of pieces) piece.onProjectNameChange?.(name);
      }
      const path = project.path ?? (isAppShell ? 'noch nicht gespeichert' : '');
      parts.frame.setTitle(name, project.dirty, path);
      document.title = `${project.dirty ? '● ' : ''}${name} – Quarvel`;
    },
    revision() {
      if (revision.drawing !== doc.state || revision.stamp !== stamp) revision = { drawing: doc.state, stamp };
      return revision;
    },
    placeAreas() {
      const areas = listWorkAreas(project.data).filter((a) => a.id !== 'haupt');
      parts.viewport.setWorkAreas(project.data.workArea, areas);
    },
  };
  return actions;
}
