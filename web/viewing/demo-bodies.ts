// Sample bodies that can be shown on the work area for orientation, scaled to its size.
import { type BufferAttribute, BoxGeometry, type BufferGeometry, ConeGeometry, CylinderGeometry, Group, TorusGeometry } from 'three';
import { mergeVertices } from 'three/examples/jsm/utils/BufferGeometryUtils.js';
import { BodyMesh, creaseEdges } from './body-mesh';

type Seg = number[];

function circleSegments(out: Seg, cx: number, cy: number, cz: number, radius: number, segments: number): void {
  for (let i = 0; i < segments; i++) {
    const a0 = (i / segments) * Math.PI * 2;
    const a1 = ((i + 1) / segments) * Math.PI * 2;
    out.push(cx + radius * Math.cos(a0), cy + radius * Math.sin(a0), cz, cx + radius * Math.cos(a1), cy + radius * Math.sin(a1), cz);
  }
}

/**
 * The crease edges of one of three's sample geometries. Those keep separate vertices per segment at
 * cap centres, apexes, seams and rims (for their normals and texture coordinates), so an index-based
 * crease search would see every spoke as an open edge; on a copy merged by position alone only the
 * rims and real creases remain. The surface keeps three's geometry and its normals.
 */
function sampleEdges(geometry: BufferGeometry, creaseAngle: number): Float32Array {
  const positions = geometry.clone();
  for (const name of Object.keys(positions.attributes)) if (name !== 'position') positions.deleteAttribute(name);
  const merged = mergeVertices(positions, 1e-6);
  positions.dispose();
  const edges = creaseEdges((merged.getAttribute('position') as BufferAttribute).array, merged.index!.array, creaseAngle);
  merged.dispose();
  return edges;
}

/** A sample body drawn with the edges of its merged copy. */
const sampleBody = (geometry: BufferGeometry, creaseAngle: number, iso: number[] = []) =>
  new BodyMesh(geometry, creaseAngle, iso, sampleEdges(geometry, creaseAngle));

const quarterAngles = [0, Math.PI / 2, Math.PI, (3 * Math.PI) / 2];

/** The group "Beispielkörper": box, cylinder, cone and torus standing on z = 0. */
export function demoBodies(width: number, depth: number): Group {
  const r = Math.min(width, depth) / 400;
  const group = new Group();
  group.name = 'Beispielkörper';

  const box = new BoxGeometry(160 * r, 100 * r, 18 * r);
  box.translate(110 * r, 80 * r, 9 * r);
  group.add(sampleBody(box, 25));

  // three's cylinders and cones stand along y; turn them upright along z.
  const cyl = new CylinderGeometry(32 * r, 32 * r, 46 * r, 64);
  cyl.rotateX(Math.PI / 2);
  cyl.translate(250 * r, 80 * r, 23 * r);
  const cylLines: Seg = [];
  for (const a of quarterAngles) {
    const x = 250 * r + 32 * r * Math.cos(a);
    const y = 80 * r + 32 * r * Math.sin(a);
    cylLines.push(x, y, 0, x, y, 46 * r);
  }
  group.add(sampleBody(cyl, 25, cylLines));

  const cone = new ConeGeometry(26 * r, 60 * r, 48);
  cone.rotateX(Math.PI / 2);
  cone.translate(250 * r, 190 * r, 30 * r);
  const coneLines: Seg = [];
  for (const a of quarterAngles) {
    coneLines.push(250 * r + 26 * r * Math.cos(a), 190 * r + 26 * r * Math.sin(a), 0, 250 * r, 190 * r, 60 * r);
  }
  group.add(sampleBody(cone, 25, coneLines));

  const R = 34 * r;
  const t = 10 * r;
  const cx = 110 * r;
  const cy = 210 * r;
  const cz = 10 * r;
  const torus = new TorusGeometry(R, t, 24, 64);
  torus.translate(cx, cy, cz);
  const torusLines: Seg = [];
  circleSegments(torusLines, cx, cy, cz, R + t, 72);
  circleSegments(torusLines, cx, cy, cz, R - t, 72);
  circleSegments(torusLines, cx, cy, cz + t, R, 72);
  circleSegments(torusLines, cx, cy, cz - t, R, 72);
  for (const a of quarterAngles) {
    const dx = Math.cos(a);
    const dy = Math.sin(a);
    for (let i = 0; i < 32; i++) {
      const b0 = (i / 32) * Math.PI * 2;
      const b1 = ((i + 1) / 32) * Math.PI * 2;
      const p = (b: number) => [cx + dx * (R + t * Math.cos(b)), cy + dy * (R + t * Math.cos(b)), cz + t * Math.sin(b)];
      torusLines.push(...p(b0), ...p(b1));
    }
  }
  group.add(sampleBody(torus, 80, torusLines));
  return group;
}
