// The workspace piece for the wheels: the tool wheel with its floating button (on every device,
// also opened by Tab and the middle mouse button), and on the touch interface the phone and tablet
// controls with the system wheel.
import { isTabletUi } from '../base/platform';
import type { CommandDefinition } from '../commands/command-types';
import { syncMenuItems } from '../devicesync/sync-menu';
import { gumballDragsOf } from './gumball-drags-piece';
import { sidePanelsOf } from './side-panels-piece';
import { syncService } from '../devicesync/sync-service';
import { buildPhoneUi, type PhoneUi } from './phone-ui';
import { openInfoDialog } from './info-dialog';
import { openSettingsDialog } from './settings-dialog';
import { ToolWheel } from './tool-wheel';
// Colour mode registers itself with the tool wheel.
import './tool-wheel-colors';
import { floatingButton } from './wheel-fab';
import { workAreaFlows } from './work-areas';
import type { WorkspaceContext, WorkspacePiece } from './workspace';
import { workspaceToolsOf } from './workspace-wiring';
import { listWorkAreas } from '../project/project-data';

const toolFabTitle = 'Werkzeugrad – antippen: öffnen · ziehen: verschieben (auch Tab / mittlere Maustaste)';

function blurFormField(): void {
  const el = document.activeElement;
  if (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement) el.blur();
}

export function wheelsPiece(ctx: WorkspaceContext, touch: boolean = isTabletUi): WorkspacePiece {
  const { engine, viewport } = ctx;
  const run = (id: string) => {
    blurFormField();
    void engine.run(id);
  };
  const toolWheel = new ToolWheel(engine.commands, run, () => engine.activeCommand?.id ?? null);
  const viewsCentre = () => {
    const r = viewport.root.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  };
  const toolFab = floatingButton(viewport.root, 'wheelFab', 'tools-fab', 'wheel', toolFabTitle, (x, y) => toolWheel.toggle(x, y), undefined, touch ? 22 : 26);

  let phone: PhoneUi | null = null;
  const commands: CommandDefinition[] = [];
  if (touch) phone = buildTouchControls(ctx, toolWheel, commands);

  return {
    commands,
    toggleToolWheel(at) {
      const p = at ?? viewsCentre();
      toolWheel.toggle(p.x, p.y);
    },
    onEngineStateChange() {
      if (touch) ctx.commandLine.root.classList.toggle('quiet', engine.activeCommand?.id === 'sketch');
      phone?.refresh();
    },
    onViewStateChange() {
      phone?.refresh();
    },
    onSnapChange() {
      phone?.refresh();
    },
    onDocumentChange(event) {
      phone?.onDocumentChange(event);
    },
    dispose() {
      toolWheel.close();
      toolFab.dispose();
      phone?.dispose();
    },
  };
}

function buildTouchControls(ctx: WorkspaceContext, toolWheel: ToolWheel, commands: CommandDefinition[]): PhoneUi {
  const { engine, viewport, doc, project, frame } = ctx;
  const drags = gumballDragsOf(doc);
  const tools = workspaceToolsOf(doc);
  const copy = drags?.copy ?? null;

  // On the touch interface `copy` arms the copy modifier: moving the object with the gumball then leaves a copy.
  const copyDef = engine.commands.get('copy');
  if (copyDef && copy) {
    commands.push({
      ...copyDef,
      run: async () => {
        setTimeout(() => {
          copy.setArmed(true);
          copy.selection(doc.selection.size);
        }, 0);
      },
    });
  }

  const runIfKnown = (id: string, missing: string) => {
    if (engine.commands.has(id)) void engine.run(id);
    else ctx.commandLine.flash(missing, 'error');
  };
  const zoomAll = () => {
    for (let i = 0; i < viewport.slots.length; i++) viewport.zoomExtents(i);
  };
  // The work areas and the grid go through the side panel's flows, so its project page and a running
  // live view follow; only a workspace without a side panel keeps flows of its own.
  const panels = sidePanelsOf(doc);
  const areas =
    panels?.workAreas ??
    workAreaFlows({
      project,
      changed: () => {
        ctx.markDirty();
        syncService.sceneChanged();
      },
      zoomAll,
    });
  const sidePanel = frame.panelSlot.firstElementChild instanceof HTMLElement ? frame.panelSlot.firstElementChild : null;
  const camIds = ['camOutside', 'camInside', 'camOnLine', 'camPocket', 'camDrill', 'camEngrave', 'camRough', 'camFinish', 'camTools', 'camStock', 'camSimulate', 'camGcode'];
  const hasCam = camIds.some((id) => engine.commands.has(id));

  let ui: PhoneUi | null = null;
  ui = buildPhoneUi({
    doc,
    unit: project.data.units.display,
    views: viewport,
    root: frame.root,
    viewportEl: viewport.root,
    sidePanel,
    coords: frame.root.querySelector<HTMLElement>('.coords'),
    toolWheel,
    activeId: () => engine.activeCommand?.id ?? null,
    copy,
    gumballDragging: () => tools?.gumball.dragging ?? false,
    freeformActive: () => tools?.freeform.active ?? false,
    startSingle: () => {
      if (viewport.maximized === null) viewport.toggleMaximize(viewport.active);
    },
    save: (saveAs) => ctx.hooks.onSave(saveAs),
    runImport: () => runIfKnown('import', 'Diese Arbeitsfläche ist ohne Import zusammengestellt.'),
    insertPhoto: () => runIfKnown('insertImage', 'Diese Arbeitsfläche ist ohne „Foto einfügen“ zusammengestellt.'),
    runExport: () => runIfKnown('export', 'Diese Arbeitsfläche ist ohne Export zusammengestellt.'),
    onHome: () => ctx.hooks.onHome(),
    openInfo: () => {
      openInfoDialog();
    },
    openSettings: () => openSettingsDialog({ isDirty: () => project.dirty, onViewBg: (color) => viewport.setBackground(color) }),
    viewsChanged: () => viewport.requestRender(),
    areas: {
      add: () => void areas.add(),
      change: () => void areas.change(),
      remove: () => void areas.remove(),
      count: () => listWorkAreas(project.data).length,
    },
    snap: () => ctx.snapSettings(),
    setSnap: (snap) => ctx.setSnapSettings(snap),
    gridSpacing: () => project.data.grid.spacingMm,
    setGridSpacing: (spacingMm) => {
      if (panels) {
        panels.setGridSpacing(spacingMm);
        return;
      }
      project.data = { ...project.data, grid: { ...project.data.grid, spacingMm } };
      ctx.markDirty();
    },
    cam: hasCam
      ? {
          commands: () => camIds.map((id) => engine.commands.get(id)).filter((d): d is CommandDefinition => !!d),
          showList: () => {
            ui?.drawer.open('layers');
            sidePanel?.querySelector<HTMLElement>('[data-tab="cam"]')?.click();
          },
          run: (id) => void engine.run(id),
        }
      : null,
    syncEntries: () =>
      syncMenuItems({
        doc: () => {
          project.drawing = doc.state;
          return project;
        },
        history: () => doc.historySnapshot(),
      }),
    isDirty: () => project.dirty,
    undo: () => ctx.undoAction(false),
    redo: () => ctx.undoAction(true),
    deleteAction: () => ctx.deleteAction(),
    cancelForUndo: () => {
      if (engine.isRunning && engine.activeCommand?.id !== 'sketch') engine.cancel();
    },
    cancelCommand: () => {
      if (engine.isRunning) engine.cancel();
    },
  });
  // The copy button follows the modifier's state changes during gumball drags.
  const withCopyState = drags as { onCopyState?: (listener: () => void) => void } | undefined;
  withCopyState?.onCopyState?.(() => ui?.refresh());
  return ui;
}
