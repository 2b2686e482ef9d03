// What a press, a drag and a hover in the views do in a workspace. A press that may grab a handle
// goes to the pieces in their order, then to the engine (a finger stroke); a left press to the
// engine (a pen or mouse stroke) and then the tools over the views; an untaken click answers the
// running command or selects what lies under the pointer.
import type { Body } from '../document/body';
import type { Entity } from '../document/entity';
import type { ScreenPoint, ViewInteraction, ViewPointer } from '../viewing/viewport';
import type { WorkspaceParts } from './workspace-parts';

export function isFormField(el: Element | null): boolean {
  return !!el && (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement);
}

export function workspaceInteraction(parts: WorkspaceParts): ViewInteraction {
  const { doc, state, pieces } = parts;
  const bodyFilter = (filter: ((body: Body) => boolean) | null) => {
    if (!filter) return null;
    return (bodyId: string) => {
      const body = doc.body(bodyId);
      return !!body && filter(body);
    };
  };

  function leftClick(pointer: ViewPointer): void {
    if (isFormField(document.activeElement)) (document.activeElement as HTMLElement).blur();
    const { engine, adapter } = parts;
    if (engine.isRunning) {
      engine.onClick(pointer);
      return;
    }
    const entity = adapter.pick(pointer.slot, pointer.screen)[0];
    const hit = entity ?? adapter.pickBodies(pointer.slot, pointer.screen)[0];
    if (hit) doc.select([hit.id], pointer.shift ? 'add' : pointer.ctrl ? 'remove' : 'replace');
    else if (!pointer.shift && !pointer.ctrl) doc.clearSelection();
  }

  function erase(slot: number, screen: ScreenPoint): void {
    const ids = parts.viewport
      .pick(slot, screen, 10)
      .map((id) => doc.entity(id))
      .filter((e): e is Entity => !!e && !!e.sketch && !doc.layer(e.layerId)?.locked)
      .map((e) => e.id);
    if (ids.length > 0) doc.removeEntities(ids, 'Radieren');
  }

  return {
    constrain: (point, plane, shift) => parts.engine.constrain(point, plane, shift),
    basePoint: () => parts.engine.basePoint3,
    extraSnaps: () => parts.engine.extraSnaps3,
    planeOffset: (kind) => parts.engine.planeOffsetFor(kind),
    onPointer: (pointer) => {
      if (pointer) {
        const rect = parts.viewport.pageRect();
        const slotRect = parts.viewport.viewRect(pointer.slot);
        state.lastPointer = { x: rect.left + (slotRect?.x ?? 0) + pointer.screen[0], y: rect.top + (slotRect?.y ?? 0) + pointer.screen[1] };
      }
      parts.engine.onCursor(pointer);
    },
    grabHandle: (pointer) => {
      if (pieces.some((p) => p.grabHandle?.(pointer) === true)) return true;
      if (parts.engine.wantsFingerStroke) {
        parts.engine.strokeStart(pointer);
        state.dragging = true;
        return true;
      }
      return false;
    },
    onLeftDown: (pointer) => {
      if (parts.engine.wantsStroke) {
        parts.engine.strokeStart(pointer);
        state.dragging = true;
        return 'raw';
      }
      return parts.tools.leftDown(pointer);
    },
    onDrag: (pointer) => {
      if (pieces.some((p) => p.onDrag?.(pointer) === true)) return;
      if (parts.engine.isStroking) parts.engine.strokeMove(pointer);
    },
    onDragCancel: () => {
      state.dragging = false;
      for (const piece of pieces) piece.onDragCancel?.();
      if (parts.engine.isStroking) parts.engine.escape();
    },
    onDragEnd: (pointer) => {
      state.dragging = false;
      if (pieces.some((p) => p.onDragEnd?.(pointer) === true)) return;
      if (parts.engine.isStroking) parts.engine.strokeEnd(pointer);
    },
    onLeftClick: (pointer) => leftClick(pointer),
    onRightClick: () => parts.engine.submit(parts.commandLine.input.value),
    wantsWindow: () => parts.engine.wantsSelection,
    onWindow: (ids, mode) => parts.engine.onWindowSelected(ids, mode),
    wantsHover: () => parts.engine.wantsHover,
    wantsBodyHover: () => parts.engine.wantsBodyHover,
    wantsEdgeHover: () => bodyFilter(parts.engine.edgeFilter),
    wantsFaceHover: () => bodyFilter(parts.engine.faceFilter),
    onErase: (slot, screen) => erase(slot, screen),
    // The point is relative to the whole views area, not to the clicked view.
    onMiddleClick: (_slot, screen) => {
      const rect = parts.viewport.root.getBoundingClientRect();
      parts.actions.toggleToolWheel({ x: rect.left + screen[0], y: rect.top + screen[1] });
    },
  };
}
