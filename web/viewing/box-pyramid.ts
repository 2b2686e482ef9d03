// Boxes of the stretches of a long curve, and above them the boxes of eight at a time, up to one
// box of the whole: a view finds what it sees of the curve by going down only where a box is seen.

/** The levels of boxes (min x, min y, max x, max y each), first given, each next one boxing eight of the one below, to a single box. */
export function boxPyramid(first: Float64Array): Float64Array[] {
  const levels = [first];
  while (levels[levels.length - 1].length > 4) {
    const below = levels[levels.length - 1];
    const up = new Float64Array(4 * Math.ceil(below.length / 32));
    for (let g = 0; g < up.length / 4; g++) {
      let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
      for (let j = 8 * g; j < Math.min(8 * g + 8, below.length / 4); j++) {
        x0 = Math.min(x0, below[4 * j]);
        y0 = Math.min(y0, below[4 * j + 1]);
        x1 = Math.max(x1, below[4 * j + 2]);
        y1 = Math.max(y1, below[4 * j + 3]);
      }
      up.set([x0, y0, x1, y1], 4 * g);
    }
    levels.push(up);
  }
  return levels;
}

/** The sums of eight at a time of the values below, level by level, as boxPyramid groups their stretches. */
export function sumPyramid(first: Float64Array, levels: number): Float64Array[] {
  const sums = [first];
  while (sums.length < levels) {
    const below = sums[sums.length - 1];
    const up = new Float64Array(Math.ceil(below.length / 8));
    for (let j = 0; j < below.length; j++) up[j >> 3] += below[j];
    sums.push(up);
  }
  return sums;
}
