// Finding free places on screen for floating boxes (toasts, the object-info box) so that they do not
// cover what the user is looking at. All rectangles are in screen pixels.

export interface ScreenRect {
  readonly left: number;
  readonly top: number;
  readonly right: number;
  readonly bottom: number;
}

/** True when the rectangles overlap once each is grown by `pad` (strict comparisons: touching is not overlap). */
export function rectsOverlap(a: ScreenRect, b: ScreenRect, pad = 0): boolean {
  return a.left < b.right + pad && a.right > b.left - pad && a.top < b.bottom + pad && a.bottom > b.top - pad;
}

/**
 * The first top, from `startTop` downwards, at which the box clears every obstacle by `gap` and still
 * ends at or above `maxBottom`; null when there is none.
 */
export function findFreeTop(
  box: { left: number; right: number; height: number },
  obstacles: readonly ScreenRect[],
  startTop: number,
  maxBottom: number,
  gap = 6,
): number | null {
  let top = startTop;
  for (let attempt = 0; attempt <= obstacles.length; attempt++) {
    const placed: ScreenRect = { left: box.left, right: box.right, top, bottom: top + box.height };
    const hit = obstacles.find((o) => rectsOverlap(placed, o, gap - 0.5));
    if (!hit) return placed.bottom <= maxBottom ? top : null;
    top = hit.bottom + gap;
  }
  return null;
}

function overlapArea(a: ScreenRect, b: ScreenRect): number {
  const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
  const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

/**
 * The candidate top-left position (tried in order, the preferred one first) whose box is free of both
 * obstacle lists; else the first free of the hard obstacles; else the one that covers the least area
 * of the hard obstacles (the earliest on equal areas).
 */
export function chooseFreeSpot(
  size: { width: number; height: number },
  candidates: readonly { left: number; top: number }[],
  hardObstacles: readonly ScreenRect[],
  softObstacles: readonly ScreenRect[],
  preferredIndex = -1,
): { left: number; top: number } | null {
  if (candidates.length === 0) return null;
  const order = candidates.slice();
  if (preferredIndex >= 0 && preferredIndex < candidates.length) {
    order.splice(preferredIndex, 1);
    order.unshift(candidates[preferredIndex]);
  }
  const boxOf = (c: { left: number; top: number }): ScreenRect => ({
    left: c.left,
    top: c.top,
    right: c.left + size.width,
    bottom: c.top + size.height,
  });
  const freeOf = (c: { left: number; top: number }, list: readonly ScreenRect[]) =>
    !list.some((o) => rectsOverlap(boxOf(c), o));
  const free = order.find((c) => freeOf(c, hardObstacles) && freeOf(c, softObstacles));
  if (free) return free;
  const hardFree = order.find((c) => freeOf(c, hardObstacles));
  if (hardFree) return hardFree;
  let best = order[0];
  let bestArea = Infinity;
  for (const c of order) {
    const area = hardObstacles.reduce((sum, o) => sum + overlapArea(boxOf(c), o), 0);
    if (area < bestArea) {
      best = c;
      bestArea = area;
    }
  }
  return best;
}
