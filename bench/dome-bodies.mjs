// The mesh bodies the viewport benches draw: grids of quads, each bent into a shallow dome, laid
// out in rows. Run inside the page (page.evaluate(addDomeBodies, spec)), so the large arrays are
// made where they are drawn instead of being sent over the debugging connection.

/**
 * Adds `count` domes of nx × ny quads to the document of the workspace the page handed over
 * (globalThis.__ws, see newProjectWithContext), `columns` to a row, `step` apart, quads `cell`
 * wide, on `layer`.
 */
export function addDomeBodies({ count, nx, ny, columns, step, cell, layer }) {
  const bodies = [];
  for (let b = 0; b < count; b++) {
    const positions = new Float32Array((nx + 1) * (ny + 1) * 3);
    for (let j = 0; j <= ny; j++)
      for (let i = 0; i <= nx; i++) {
        const k = (j * (nx + 1) + i) * 3;
        const u = i / nx - 0.5;
        const v = j / ny - 0.5;
        positions[k] = (b % columns) * step[0] + i * cell[0];
        positions[k + 1] = Math.floor(b / columns) * step[1] + j * cell[1];
        positions[k + 2] = 40 * (0.5 - u * u - v * v);
      }
    const indices = new Uint32Array(nx * ny * 6);
    let w = 0;
    for (let j = 0; j < ny; j++)
      for (let i = 0; i < nx; i++) {
        const a = j * (nx + 1) + i;
        indices.set([a, a + 1, a + nx + 2, a, a + nx + 2, a + nx + 1], w);
        w += 6;
      }
    bodies.push({ kind: 'mesh', name: `Netz ${b + 1}`, mesh: { positions, indices } });
  }
  globalThis.__ws.doc.addBodies(bodies, layer);
}
