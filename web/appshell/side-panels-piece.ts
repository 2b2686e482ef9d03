// The workspace piece for the frame's surroundings of the views: the header's view controls,
// the menus at the view titles, the side panel with its layers, CAM and project pages, and the
// status bar's snap bar and grid selector.
import { loadSettings, saveSettings } from '../base/app-settings';
import { makeElement } from '../base/element';
import { placeInHeader } from '../base/header-order';
import { makeIcon } from '../base/icons';
import { camPanelPiece } from '../machining/cam-panel-piece';
import { syncService } from '../devicesync/sync-service';
import type { DrawingDocument } from '../document/drawing-document';
import { openSettingsDialog } from './settings-dialog';
import { buildProjectPage, buildSidePanel, type SidePanel, type SidePanelTab } from './side-panels';
import { statusBarPiece } from './status-bar';
import { buildViewButtons, openViewTitleMenu } from './view-menus';
import { workAreaFlows, type WorkAreaFlows } from './work-areas';
import type { WorkspaceContext, WorkspacePiece } from './workspace';
import { workspaceToolsOf } from './workspace-wiring';

export interface SidePanelsPiece extends WorkspacePiece {
  readonly sidePanel: SidePanel;
  readonly workAreas: WorkAreaFlows;
  chooseTab(tab: SidePanelTab): void;
  setGridSpacing(spacingMm: number): void;
}

const byDocument = new WeakMap<DrawingDocument, SidePanelsPiece>();

/** The side panel, work-area flows and grid setting of the workspace that edits this document
 * (for the system wheel and the touch interface's drawer). */
export function sidePanelsOf(doc: DrawingDocument): SidePanelsPiece | undefined {
  return byDocument.get(doc);
}

export function sidePanelsPiece(ctx: WorkspaceContext): SidePanelsPiece {
  const { viewport, frame, project } = ctx;
  const status = statusBarPiece(ctx);
  const cam = camPanelPiece(ctx);

  const zoomAll = () => {
    for (let i = 0; i < viewport.slots.length; i++) viewport.zoomExtents(i);
  };
  // A running live view shows the work areas too, so every change sends the scene again.
  const workAreas = workAreaFlows({
    project,
    changed: () => {
      ctx.markDirty();
      syncService.sceneChanged();
    },
    zoomAll,
  });
  const projectPage = buildProjectPage(project, workAreas.list, () => ctx.markDirty());
  const tools = workspaceToolsOf(ctx.doc);
  const sidePanel = buildSidePanel({
    layers: tools?.layersPanel.root ?? null,
    cam: cam.panel ?? null,
    project: projectPage,
  });
  frame.panelSlot.replaceChildren(sidePanel.root);
  cam.onShowPanel = () => sidePanel.setTab('cam');
  // The CAM preview also shows while the toolbar's CAM tab is chosen.
  if (tools) tools.toolbar.onTab = (tab) => sidePanel.setToolbarTab(tab);

  let panelOpen = loadSettings().panelOpen;
  const body = frame.root.querySelector('.ws-body');
  const buttons = buildViewButtons(viewport, {
    onTogglePanel: () => {
      panelOpen = !panelOpen;
      saveSettings({ panelOpen });
      refreshViews();
    },
    after: () => refreshViews(),
  });
  const refreshViews = () => {
    buttons.refresh(panelOpen);
    body?.classList.toggle('panel-closed', !panelOpen);
  };
  // The header's view controls and the settings button, each at its place.
  const bar = frame.root.querySelector('.ws-bar');
  const settings = makeElement(
    'button',
    {
      type: 'button',
      class: 'icon-btn',
      title: 'Einstellungen (hell/dunkel, Hintergrund)',
      'aria-label': 'Einstellungen',
      onClick: () =>
        openSettingsDialog({
          isDirty: () => project.dirty,
          // The live view reads the background from the views, so it follows as well.
          onViewBg: (color) => viewport.setBackground(color),
        }),
    },
    makeIcon('gear', 20),
  );
  if (bar) {
    const [layout, mode, panel] = buttons.elements;
    placeInHeader(bar, 'views', layout);
    placeInHeader(bar, 'mode', mode);
    placeInHeader(bar, 'panel', panel);
    placeInHeader(bar, 'settings', settings);
  }
  refreshViews();

  const piece: SidePanelsPiece = {
    sidePanel,
    workAreas,
    chooseTab: (tab) => sidePanel.setTab(tab),
    setGridSpacing: (mm) => status.setGridSpacing(mm),
    commands: cam.commands,
    onSnapChange: (snap) => status.onSnapChange(snap),
    onViewStateChange: refreshViews,
    onDocumentChange: (event) => cam.onDocumentChange?.(event),
    openViewMenu: (slot, title) => openViewTitleMenu(viewport, slot, title, refreshViews),
    dispose: () => {
      status.dispose();
      cam.dispose?.();
    },
  };
  byDocument.set(ctx.doc, piece);
  return piece;
}
