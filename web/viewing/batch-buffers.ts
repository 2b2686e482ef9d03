// What the batched line and area objects share: the list of changed vertex
// ranges they collect between frames, how those ranges reach the graphics
// card, how their few lines of shader code are put into three.js's own, and
// how a member that is not drawn leaves its vertices.

import type { BufferAttribute } from 'three';

/** Adds a changed vertex range to a list of (first vertex, count) pairs, joining it to the last one when they touch. */
export function addRange(pending: number[], start: number, count: number): void {
  if (count === 0) return;
  const n = pending.length;
  // Members written one after another usually lie one after another.
  if (n > 0 && pending[n - 2] + pending[n - 1] === start) pending[n - 1] += count;
  else pending.push(start, count);
}

/** Marks vertex ranges (first vertex, count pairs) of an attribute for upload; many scattered ones as one that spans them. */
export function uploadRanges(attribute: BufferAttribute, vertexRanges: readonly number[]): void {
  if (vertexRanges.length === 0) return;
  const size = attribute.itemSize;
  if (vertexRanges.length + 2 * attribute.updateRanges.length > 64) {
    let lo = Infinity;
    let hi = 0;
    for (let i = 0; i < vertexRanges.length; i += 2) {
      lo = Math.min(lo, size * vertexRanges[i]);
      hi = Math.max(hi, size * (vertexRanges[i] + vertexRanges[i + 1]));
    }
    for (const r of attribute.updateRanges) {
      lo = Math.min(lo, r.start);
      hi = Math.max(hi, r.start + r.count);
    }
    attribute.clearUpdateRanges();
    attribute.addUpdateRange(lo, hi - lo);
  } else {
    for (let i = 0; i < vertexRanges.length; i += 2) attribute.addUpdateRange(size * vertexRanges[i], size * vertexRanges[i + 1]);
  }
  attribute.needsUpdate = true;
}

/** Puts `after` behind `anchor` in a shader source; a three.js without that line is reported as the named shader's fault. */
export function insertAfterAnchor(shaderName: string, source: string, anchor: string, after: string): string {
  if (!source.includes(anchor)) throw new Error(`${shaderName}: Stelle „${anchor}“ fehlt`);
  return source.replace(anchor, anchor + after);
}

/**
 * Shader code (put after three.js's projection) that moves a vertex of a member
 * that is not drawn, when `hidden` holds, to the middle of the view. Every vertex
 * of the member goes to that one point, so its segments and triangles have no
 * length or area and are dropped before anything is rasterised. A point outside
 * the view would drop them as well, but the GL then has to clip, and a software
 * rasteriser (llvmpipe) sends every run of primitives that holds such a vertex
 * through its slow clipping path: with the hidden centre lines of sketch strokes
 * spread through a line batch, that was over a quarter of a frame with many
 * entities. GL leaves open whether a line of no length gives a fragment, so the
 * line shader also discards those of hidden members.
 */
export function collapseHidden(hidden: string): string {
  return `\n  if ( ${hidden} ) gl_Position = vec4( 0.0, 0.0, 0.0, 1.0 );`;
}
