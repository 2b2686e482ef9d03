// Writing and reading a large project file: 100,000 entities and 50 bodies.
// Throughput is reported in MB of unpacked entries per second. The baselines,
// measured in the same run on the same entry bytes, are fflate's bare deflate
// (level 6) and bare unpacking: their share of the whole write or read says how
// much is left to the project code (JSON, checks, body files) around them.
import { deflateSync, unzipSync } from 'fflate';
import { test } from 'vitest';
import type { Body } from '../web/document/body';
import type { Entity } from '../web/document/entity';
import { newProjectData } from '../web/project/project-data';
import type { ProjectDocument } from '../web/project/project-document';
import { sampleBrep, sampleCamJob } from '../web/project/testing/project-fixtures';
import { readProjectZip, writeProjectZip } from '../web/project/project-zip';
import { medianMs } from './timing';

const entityCount = 100_000;
const bodyCount = 50;

function bigProject(): ProjectDocument {
  const layers = [
    { id: 'L1', name: 'Kontur', color: '#ffffff', visible: true, locked: false, kind: 'cad' as const },
    { id: 'L2', name: 'Bohrungen', color: '#ff6b5e', visible: true, locked: false, kind: 'cad' as const },
  ];
  const top = { kind: 'xy' as const, offset: 0 };
  const entities: Entity[] = [];
  for (let i = 0; i < entityCount; i++) {
    const x = (i % 1000) * 1.7;
    const y = Math.floor(i / 1000) * 2.3;
    const layerId = i % 3 === 0 ? 'L2' : 'L1';
    if (i % 3 === 0) entities.push({ id: `e${i}`, layerId, plane: top, curve: { type: 'circle', center: [x, y], radius: 0.4 + (i % 7) * 0.05 } });
    else if (i % 3 === 1) entities.push({ id: `e${i}`, layerId, plane: top, curve: { type: 'line', a: [x, y], b: [x + 1.1, y + 0.7] } });
    else {
      const points: [number, number][] = [];
      for (let k = 0; k < 8; k++) points.push([x + k * 0.13, y + Math.sin(k + i) * 0.5]);
      entities.push({ id: `e${i}`, layerId, plane: top, curve: { type: 'polyline', points, closed: false } });
    }
  }
  // Solids carry a B-rep text of a few hundred KB as real ones do; every fifth body is a mesh.
  const brep = sampleBrep + Array.from({ length: 4000 }, (_, k) => `${k} 1 0 0 ${(k * 0.37).toFixed(6)} ${(k * 0.11).toFixed(6)} 0\n`).join('');
  const bodies: Body[] = [];
  for (let b = 0; b < bodyCount; b++) {
    if (b % 5 === 4) {
      const n = 2000;
      const positions = new Float32Array(n * 9).map((_, k) => Math.sin(k * 0.01 + b) * 50);
      const indices = new Uint32Array(n * 3).map((_, k) => k);
      bodies.push({ id: `b${b}`, layerId: 'L1', name: `Netz ${b}`, kind: 'mesh', mesh: { positions, indices } });
    } else {
      bodies.push({ id: `b${b}`, layerId: 'L1', name: `Körper ${b}`, kind: 'solid', brep: `${brep}# ${b}\n` });
    }
  }
  return {
    data: newProjectData('bench', 'Groß', 'mm', { widthMm: 2000, depthMm: 1000 }),
    notes: '',
    path: null,
    dirty: false,
    drawing: { layers, entities, bodies, currentLayerId: 'L1', currentSketchLayerId: null },
    cam: sampleCamJob(),
    gcode: new Map(),
  };
}

/** Median milliseconds of fn over runs, after one warm-up. */
function median(runs: number, fn: () => void): number {
  return medianMs(runs, fn, 1);
}

test('project file write and read throughput', () => {
  const doc = bigProject();
  let zip: Uint8Array = new Uint8Array(0);
  const writeMs = median(5, () => {
    zip = writeProjectZip(doc);
  });
  const entries = unzipSync(zip);
  const unpacked = Object.values(entries).reduce((sum, e) => sum + e.length, 0);
  const deflateMs = median(5, () => {
    for (const bytes of Object.values(entries)) deflateSync(bytes, { level: 6 });
  });
  const readMs = median(5, () => {
    readProjectZip(zip);
  });
  const unpackMs = median(5, () => {
    unzipSync(zip);
  });

  const mb = unpacked / 1_048_576;
  const rate = (ms: number) => `${(mb / (ms / 1000)).toFixed(1).padStart(7)} MB/s`;
  console.log(
    [
      `project: ${entityCount} entities, ${bodyCount} bodies; ${mb.toFixed(1)} MB unpacked, ${(zip.length / 1_048_576).toFixed(1)} MB packed`,
      `write  ${writeMs.toFixed(0).padStart(6)} ms ${rate(writeMs)}   bare deflate ${deflateMs.toFixed(0).padStart(6)} ms ${rate(deflateMs)}   deflate share ${((100 * deflateMs) / writeMs).toFixed(0)} %   ${(writeMs / deflateMs).toFixed(2)} × baseline`,
      `read   ${readMs.toFixed(0).padStart(6)} ms ${rate(readMs)}   bare unpack  ${unpackMs.toFixed(0).padStart(6)} ms ${rate(unpackMs)}   unpack share  ${((100 * unpackMs) / readMs).toFixed(0)} %   ${(readMs / unpackMs).toFixed(2)} × baseline`,
    ].join('\n'),
  );
});
