// What the views tell their owner and ask of it: the pointer record handed to commands and pieces,
// and the callbacks a workspace (or the live viewer, with none) gives the views.
import type { SnapKind } from '../snapping/snap-rules';
import type { Vec3 } from '../geometry/vec';
import type { ViewPlaneKind } from './view-definitions';
import type { ScreenPoint } from './viewport-scene';

export type PointerKind = 'mouse' | 'pen' | 'touch';

export interface ViewPointer {
  point: Vec3;
  plane: ViewPlaneKind;
  slot: number;
  screen: ScreenPoint;
  shift: boolean;
  ctrl: boolean;
  snap: SnapKind | null;
  free: Vec3;
  pressure: number;
  pointerType: PointerKind;
}

export type WindowMode = 'add' | 'remove' | 'replace';
/** A left press taken as a drag (true), as a raw stroke ('raw': unsnapped, every merged move), or not at all. */
export type LeftDownAnswer = 'raw' | boolean;

export interface ViewInteraction {
  constrain?(point: Vec3, plane: ViewPlaneKind, shift: boolean): Vec3;
  basePoint?(): Vec3 | null;
  extraSnaps?(): readonly Vec3[];
  planeOffset?(plane: ViewPlaneKind): number;
  onPointer?(pointer: ViewPointer | null): void;
  grabHandle?(pointer: ViewPointer): boolean;
  onLeftDown?(pointer: ViewPointer): LeftDownAnswer;
  onDrag?(pointer: ViewPointer): void;
  onDragCancel?(): void;
  onDragEnd?(pointer: ViewPointer): void;
  onMiddleClick?(slot: number, screen: ScreenPoint): void;
  onLeftClick?(pointer: ViewPointer): void;
  onRightClick?(): void;
  wantsWindow?(): boolean;
  onWindow?(ids: string[], mode: WindowMode): void;
  wantsHover?(): boolean;
  wantsBodyHover?(): boolean;
  wantsEdgeHover?(): ((bodyId: string, edge: number) => boolean) | null;
  wantsFaceHover?(): ((bodyId: string, face: number) => boolean) | null;
  onErase?(slot: number, screen: ScreenPoint): void;
  onEraseEnd?(): void;
}
