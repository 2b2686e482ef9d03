// What the system wheel of the touch interface offers: the categories file, view, work areas,
// snapping, grid, milling (only with the CAM panel), sync and settings, and the five quick actions
// of its hub. Built from callbacks of the workspace, read anew every time the wheel draws.
import { snapKinds, type SnapSettings } from '../snapping/snap-rules';
import type { CommandDefinition } from '../commands/command-types';
import type { DrawingDocument } from '../document/drawing-document';
import { formatLength, type LengthUnit } from '../geometry/length';
import { gridSpacingChoices } from './grid-field';
import { nextSnapRadius, snapRadiusLabel, toggleSnapKind } from './snap-bar';
import type { DrawerPage, DrawerViews } from './phone-ui-drawer';
import type { SystemWheelCategory, SystemWheelItem, SystemWheelQuick } from './system-wheel';

export interface SystemMenuHost {
  readonly doc: DrawingDocument;
  readonly unit: LengthUnit;
  readonly views: DrawerViews;
  save(saveAs: boolean): void;
  runImport(): void;
  insertPhoto(): void;
  runExport(): void;
  onHome(): void;
  openInfo(): void;
  openSettings(): void;
  openDrawer(page: DrawerPage): void;
  viewsChanged(): void;
  readonly areas: { add(): void; change(): void; remove(): void; count(): number };
  snap(): SnapSettings;
  setSnap(snap: SnapSettings): void;
  gridSpacing(): number;
  setGridSpacing(mm: number): void;
  /** null without the CAM panel. */
  readonly cam: { commands(): readonly CommandDefinition[]; showList(): void; run(id: string): void } | null;
  syncEntries(): readonly SystemWheelItem[];
  isDirty(): boolean;
  undo(): void;
  redo(): void;
}

const gridLabel = (mm: number, unit: LengthUnit) => formatLength(mm, unit, 4);

/** The spacing after `current` among the choices; after the last the first. */
export function nextGridSpacing(unit: LengthUnit, current: number): number {
  const choices = gridSpacingChoices(unit, current);
  const at = choices.findIndex((mm) => Math.abs(mm - current) <= 1e-9);
  return choices[(at + 1) % choices.length];
}

export function systemMenuCategories(h: SystemMenuHost): SystemWheelCategory[] {
  const v = h.views;
  const zoomAll = () => {
    for (let i = 0; i < v.slots.length; i++) v.zoomExtents(i);
  };
  const cats: SystemWheelCategory[] = [
    {
      id: 'file',
      label: 'Datei',
      icon: 'folder',
      items: () => [
        { label: 'Speichern', icon: 'save', onSelect: () => h.save(false) },
        { label: 'Speichern unter', icon: 'saveAs', onSelect: () => h.save(true) },
        { label: 'Import', icon: 'import', onSelect: () => h.runImport() },
        { label: 'Foto', icon: 'image', onSelect: () => h.insertPhoto() },
        { label: 'Export', icon: 'export', onSelect: () => h.runExport() },
        { label: 'Start', icon: 'home', onSelect: () => h.onHome() },
        { label: 'Info', icon: 'info', onSelect: () => h.openInfo() },
      ],
    },
    {
      id: 'view',
      label: 'Ansicht',
      icon: 'viewQuad',
      items: () => [
        {
          label: 'Eine Ansicht',
          icon: 'viewSingle',
          on: v.maximized !== null,
          onSelect: () => {
            if (v.maximized === null) v.toggleMaximize(v.active);
            h.viewsChanged();
          },
        },
        {
          label: 'Vier Ansichten',
          icon: 'viewQuad',
          on: v.maximized === null,
          onSelect: () => {
            if (v.maximized !== null) v.toggleMaximize(v.maximized);
            h.viewsChanged();
          },
        },
        { label: 'Alles zeigen', icon: 'zoomAll', onSelect: zoomAll },
        { label: 'Ansichten', icon: 'display', onSelect: () => h.openDrawer('views') },
        { label: 'Ebenen', icon: 'layers', onSelect: () => h.openDrawer('layers') },
      ],
    },
    {
      id: 'areas',
      label: 'Arbeits\u00adflächen',
      icon: 'areas',
      items: () => [
        { label: 'Hinzufügen', icon: 'plus', onSelect: () => h.areas.add() },
        { label: 'Ändern', icon: 'pencil', disabled: h.areas.count() === 0, onSelect: () => h.areas.change() },
        { label: 'Löschen', icon: 'trash', disabled: h.areas.count() === 0, onSelect: () => h.areas.remove() },
      ],
    },
    {
      id: 'snap',
      label: 'Fang',
      icon: 'magnet',
      items: () => {
        const s = h.snap();
        return [
          { label: s.enabled ? 'Fang an' : 'Fang aus', icon: 'magnet', on: s.enabled, keepOpen: true, onSelect: () => h.setSnap({ ...s, enabled: !s.enabled }) },
          {
            label: 'Endpunkte immer',
            icon: 'snapEnd',
            on: s.endAlways !== false,
            keepOpen: true,
            onSelect: () => h.setSnap({ ...s, endAlways: s.endAlways === false }),
          },
          { label: `Radius: ${snapRadiusLabel(s.radius)}`, icon: 'snapEnd', keepOpen: true, onSelect: () => h.setSnap({ ...s, radius: nextSnapRadius(s.radius) }) },
          ...snapKinds.map((k) => ({
            label: k.label,
            on: s.kinds[k.kind],
            disabled: !s.enabled,
            keepOpen: true,
            onSelect: () => h.setSnap(toggleSnapKind(h.snap(), k.kind)),
          })),
        ];
      },
    },
    {
      id: 'grid',
      label: 'Raster',
      icon: 'grid',
      items: () => {
        const current = h.gridSpacing();
        return gridSpacingChoices(h.unit, current).map((mm) => ({
          label: gridLabel(mm, h.unit),
          on: Math.abs(mm - current) <= 1e-9,
          keepOpen: true,
          onSelect: () => h.setGridSpacing(mm),
        }));
      },
    },
  ];
  const cam = h.cam;
  if (cam) {
    cats.push({
      id: 'cam',
      label: 'Fräsen',
      icon: 'camPocket',
      items: () => [
        { label: 'Fräsliste', icon: 'layers', onSelect: () => cam.showList() },
        ...cam.commands().map((d) => ({ label: d.short ?? d.label, icon: d.icon, onSelect: () => cam.run(d.id) })),
      ],
    });
  }
  cats.push(
    { id: 'sync', label: 'Sync', icon: 'sync', items: () => h.syncEntries() },
    { id: 'settings', label: 'Einstel\u00adlungen', icon: 'gear', action: () => h.openSettings() },
  );
  return cats;
}

export function systemMenuQuick(h: SystemMenuHost): SystemWheelQuick[] {
  const doc = h.doc;
  const s = h.snap();
  const dirty = h.isDirty();
  const undoCount = doc.undoLabels.length;
  const redoCount = doc.redoLabels.length;
  return [
    {
      label: 'Zurück',
      value: undoCount > 0 ? String(undoCount) : '–',
      disabled: !doc.canUndo,
      title: doc.undoLabel !== null ? `Rückgängig: ${doc.undoLabel}` : 'Nichts rückgängig zu machen',
      onSelect: () => h.undo(),
    },
    {
      label: 'Vor',
      value: redoCount > 0 ? String(redoCount) : '–',
      disabled: !doc.canRedo,
      title: doc.redoLabel !== null ? `Wiederherstellen: ${doc.redoLabel}` : 'Nichts wiederherzustellen',
      onSelect: () => h.redo(),
    },
    { label: 'Fang', value: s.enabled ? 'an' : 'aus', on: s.enabled, title: 'Fang an/aus (Arten: Bereich „Fang“)', onSelect: () => h.setSnap({ ...s, enabled: !s.enabled }) },
    {
      label: 'Raster',
      value: gridLabel(h.gridSpacing(), h.unit),
      title: 'Antippen: nächste Rasterweite',
      onSelect: () => h.setGridSpacing(nextGridSpacing(h.unit, h.gridSpacing())),
    },
    { label: 'Speichern', value: dirty ? 'jetzt' : 'gesichert', on: !dirty, title: 'Speichern (Strg+S)', onSelect: () => h.save(false) },
  ];
}
