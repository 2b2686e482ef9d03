// Placement of the four view slots in the viewport: a 2 x 2 split with a 2 px gap, or one
// maximised slot filling everything.

export interface SlotRect {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

const gap = 2;

/** Four rectangles in pixels (top-left origin), null for slots hidden by a maximised one. */
export function viewLayout(width: number, height: number, maximized: number | null): (SlotRect | null)[] {
  if (maximized !== null && maximized >= 0 && maximized < 4) {
    return [0, 1, 2, 3].map((i) => (i === maximized ? { x: 0, y: 0, width, height } : null));
  }
  const leftW = Math.max(0, Math.floor((width - gap) / 2));
  const rightX = leftW + gap;
  const rightW = Math.max(0, width - rightX);
  const topH = Math.max(0, Math.floor((height - gap) / 2));
  const bottomY = topH + gap;
  const bottomH = Math.max(0, height - bottomY);
  return [
    { x: 0, y: 0, width: leftW, height: topH },
    { x: rightX, y: 0, width: rightW, height: topH },
    { x: 0, y: bottomY, width: leftW, height: bottomH },
    { x: rightX, y: bottomY, width: rightW, height: bottomH },
  ];
}

/** The first slot whose rectangle holds the point; left and top edges belong to the slot. */
export function slotAt(rects: readonly (SlotRect | null)[], x: number, y: number): number | null {
  for (let i = 0; i < rects.length; i++) {
    const r = rects[i];
    if (r && x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return i;
  }
  return null;
}
