// The tools of the status bar after the coordinate display: the snap bar and the grid selector.
// Snap changes go through the workspace, which stores them and hands them to the views, so the
// F9 key, the system wheel and the bar always show the same settings.
import type { SnapSettings } from '../snapping/snap-rules';
import type { ProjectDocument } from '../project/project-document';
import { buildGridField, type GridField } from './grid-field';
import { buildSnapBar, type SnapBar } from './snap-bar';

/** What the status bar needs of the workspace. */
export interface StatusBarContext {
  readonly project: ProjectDocument;
  readonly frame: { readonly statusSlot: HTMLElement };
  markDirty(): void;
  snapSettings(): SnapSettings;
  setSnapSettings(snap: SnapSettings): void;
}

export interface StatusBarPiece {
  readonly snapBar: SnapBar;
  readonly gridField: GridField;
  /** Sets the grid spacing of the project (mm), as the selector and the system wheel do. */
  setGridSpacing(spacingMm: number): void;
  onSnapChange(snap: SnapSettings): void;
  dispose(): void;
}

export function statusBarPiece(ctx: StatusBarContext): StatusBarPiece {
  const snapBar = buildSnapBar(ctx.snapSettings(), (snap) => ctx.setSnapSettings(snap));
  const setGridSpacing = (spacingMm: number) => {
    if (!Number.isFinite(spacingMm) || spacingMm <= 0) return;
    const data = ctx.project.data;
    ctx.project.data = { ...data, grid: { ...data.grid, spacingMm } };
    gridField.show(spacingMm);
    ctx.markDirty();
  };
  const gridField = buildGridField(ctx.project.data.units.display, ctx.project.data.grid.spacingMm, setGridSpacing);
  ctx.frame.statusSlot.append(snapBar.root, gridField.root);
  return {
    snapBar,
    gridField,
    setGridSpacing,
    onSnapChange: (snap) => snapBar.update(snap),
    dispose: () => gridField.dispose(),
  };
}
