// Ids of layers, entities, bodies and groups: random version-4 UUIDs in the
// usual 36-character form. An import makes hundreds of thousands at once, and
// the platform's randomUUID costs a call into the engine per id (0.3 s for
// 200,000 in the import's task): the random bytes are drawn from the same
// generator a few thousand ids at a time and written out through a table.

const hexOf = Array.from({ length: 256 }, (_, b) => b.toString(16).padStart(2, '0'));

/** Ids made from one draw of random bytes. */
const idsPerDraw = 2048;
const pool = new Uint8Array(16 * idsPerDraw);
let next = pool.length;

function randomBytes(out: Uint8Array): void {
  const c = globalThis.crypto;
  if (c && typeof c.getRandomValues === 'function') {
    // getRandomValues fills at most 65,536 bytes per call; the pool is half that.
    c.getRandomValues(out);
    return;
  }
  for (let i = 0; i < out.length; i++) out[i] = Math.floor(Math.random() * 256);
}

/** A new random id. */
export function newId(): string {
  if (next >= pool.length) {
    randomBytes(pool);
    next = 0;
  }
  const b = pool;
  const i = next;
  next += 16;
  const h = hexOf;
  return (
    h[b[i]] + h[b[i + 1]] + h[b[i + 2]] + h[b[i + 3]] + '-' +
    h[b[i + 4]] + h[b[i + 5]] + '-' +
    h[(b[i + 6] & 0x0f) | 0x40] + h[b[i + 7]] + '-' +
    h[(b[i + 8] & 0x3f) | 0x80] + h[b[i + 9]] + '-' +
    h[b[i + 10]] + h[b[i + 11]] + h[b[i + 12]] + h[b[i + 13]] + h[b[i + 14]] + h[b[i + 15]]
  );
}
