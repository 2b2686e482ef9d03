// Meshing a filleted body of about 100,000 triangles and carrying it out of the kernel
// process: milliseconds from request to typed arrays in hand, and the bytes per triangle on
// the pipe. Compared in the same run with the JSON text the same mesh would need.
//
//   node bench/kernel-mesh-transfer.mjs [runs]
//
// The kernel is build/main's (scripts/build), else build/kernel's; QUARVEL_KERNEL=<path> picks
// another one.
import { performance } from 'node:perf_hooks';
import { median, startKernel } from './kernel-pipe.mjs';

const runs = Number(process.argv[2] ?? 5);
const kernel = await startKernel();

const box = (await kernel.call('box', [[0, 0, 0], [120, 80, 40]])).result;
const body = (await kernel.call('fillet', [box, [...Array(12).keys()], 8])).result;

// The deflection that gives about 100,000 triangles.
let deflection = 0.02;
let triangles = 0;
for (let step = 0; step < 12; step++) {
  const { result } = await kernel.call('mesh', [body, deflection, 0.35]);
  triangles = result.indices.length / 3;
  if (triangles > 90000 && triangles < 110000) break;
  deflection *= (triangles / 100000) ** 1.0;
}

const times = [];
let bytes = 0;
let mesh;
for (let i = 0; i < runs + 1; i++) {
  const t0 = performance.now();
  const reply = await kernel.call('mesh', [body, deflection, 0.35]);
  const t1 = performance.now();
  if (i > 0) times.push(t1 - t0);
  bytes = reply.bytes;
  mesh = reply.result;
}
const jsonBytes = Buffer.byteLength(
  JSON.stringify({
    positions: Array.from(mesh.positions),
    normals: Array.from(mesh.normals),
    indices: Array.from(mesh.indices),
    faces: Array.from(mesh.faces),
    edges: mesh.edges.map((e) => Array.from(e)),
    isos: Array.from(mesh.isos),
  }),
);
triangles = mesh.indices.length / 3;
console.log(`filleted body, deflection ${deflection.toFixed(4)} mm: ${triangles} triangles, ${mesh.positions.length / 3} vertices`);
console.log(`request to typed arrays: ${median(times).toFixed(1)} ms (median of ${runs})`);
console.log(`frame: ${bytes} bytes = ${(bytes / triangles).toFixed(1)} bytes per triangle`);
console.log(`as JSON numbers: ${jsonBytes} bytes = ${(jsonBytes / triangles).toFixed(1)} bytes per triangle (${(jsonBytes / bytes).toFixed(1)}x the frame)`);
kernel.stop();
