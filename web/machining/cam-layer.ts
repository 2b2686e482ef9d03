// The tool-path preview in the views: path lines per operation, the rapid
// moves as one dashed line, the simulated stock surface and the cutter.
// Everything is lifted by `top` (the stock thickness) so that the preview's
// stock underside lies at world Z = 0 like the models.
import {
  BufferAttribute,
  BufferGeometry,
  CylinderGeometry,
  DoubleSide,
  Float32BufferAttribute,
  Group,
  LineBasicMaterial,
  LineDashedMaterial,
  LineSegments,
  Mesh,
  MeshStandardMaterial,
} from 'three';
import type { ContourArc } from '../geometry/contour';
import { flattenArcSegment } from '../geometry/contour';
import type { Vec3 } from '../geometry/vec';
import type { ToolpathMove } from './toolpath';

/** The regular grid of remaining stock heights that the simulation keeps (0 = untouched top). */
export interface CamLayerField {
  x0: number;
  y0: number;
  nx: number;
  ny: number;
  cell: number;
  /** nx × ny heights, node (i, j) at j · nx + i. */
  z: Float32Array;
}

export interface CamLayerPath {
  moves: readonly ToolpathMove[];
  /** "#rrggbb" */
  color: string;
  /** Opaque (the selected operation) rather than slightly transparent. */
  strong: boolean;
}

const pathRenderOrder = 6;
const toolRenderOrder = 20;
const arcPreviewTolerance = 0.05;

function disposeObject(o: LineSegments | Mesh): void {
  o.geometry.dispose();
  const m = o.material;
  if (Array.isArray(m)) m.forEach((x) => x.dispose());
  else m.dispose();
}

export class CamLayer {
  readonly group = new Group();
  readonly paths = new Group();
  sim: Mesh | null = null;
  field: CamLayerField | null = null;
  top = 0;
  readonly tool: Mesh;
  onChange: (() => void) | null = null;
  private toolShape = '';

  constructor() {
    this.group.name = 'Fräsen';
    this.group.add(this.paths);
    this.tool = new Mesh(
      new CylinderGeometry(1, 1, 1, 24),
      new MeshStandardMaterial({ color: '#d9dde3', metalness: 0.6, roughness: 0.35, transparent: true, opacity: 0.85 }),
    );
    // The cylinder's axis is Y in three.js; the views are Z-up.
    this.tool.rotation.x = Math.PI / 2;
    this.tool.renderOrder = toolRenderOrder;
    this.tool.visible = false;
    this.group.add(this.tool);
  }

  private changed(): void {
    this.onChange?.();
  }

  /** Replaces the drawn paths: each path's cutting moves in its colour, all rapids as one dashed line. */
  setPaths(paths: readonly CamLayerPath[], top: number): void {
    for (const child of this.paths.children.slice()) {
      this.paths.remove(child);
      disposeObject(child as LineSegments);
    }
    this.top = top;
    const rapid: number[] = [];
    for (const path of paths) {
      const own: number[] = [];
      const moves = path.moves;
      for (let i = 1; i < moves.length; i++) {
        const from = moves[i - 1].to;
        const m = moves[i];
        const list = m.t === 'rapid' ? rapid : own;
        if (m.t === 'arc' && m.c) {
          const arc: ContourArc = { type: 'arc', a: [from[0], from[1]], b: [m.to[0], m.to[1]], c: m.c, cw: !!m.cw };
          const pts = flattenArcSegment(arc, arcPreviewTolerance);
          let prev: Vec3 = from;
          pts.forEach((p, k) => {
            const next: Vec3 = [p[0], p[1], from[2] + ((m.to[2] - from[2]) * (k + 1)) / pts.length];
            this.addSegment(list, prev, next);
            prev = next;
          });
        } else {
          this.addSegment(list, from, m.to);
        }
      }
      if (own.length > 0) {
        const lines = new LineSegments(
          geometryOf(own),
          new LineBasicMaterial({ color: path.color, transparent: !path.strong, opacity: path.strong ? 1 : 0.8, depthTest: false }),
        );
        lines.renderOrder = pathRenderOrder;
        this.paths.add(lines);
      }
    }
    if (rapid.length > 0) {
      const dashed = new LineSegments(
        geometryOf(rapid),
        new LineDashedMaterial({ color: '#9aa0a8', dashSize: 2, gapSize: 2, transparent: true, opacity: 0.7, depthTest: false }),
      );
      dashed.computeLineDistances();
      dashed.renderOrder = pathRenderOrder;
      this.paths.add(dashed);
    }
    this.changed();
  }

  private addSegment(list: number[], a: Vec3, b: Vec3): void {
    list.push(a[0], a[1], a[2] + this.top, b[0], b[1], b[2] + this.top);
  }

  set pathsVisible(visible: boolean) {
    this.paths.visible = visible;
    this.changed();
  }

  get pathsVisible(): boolean {
    return this.paths.visible;
  }

  /** Shows the stock surface of a height field (or removes it; the cutter then hides too). */
  setSimulation(field: CamLayerField | null, top: number): void {
    if (this.sim) {
      this.group.remove(this.sim);
      disposeObject(this.sim);
      this.sim = null;
    }
    this.field = field;
    this.top = top;
    if (!field) {
      this.tool.visible = false;
      this.changed();
      return;
    }
    const { nx, ny, x0, y0, cell } = field;
    const positions = new Float32Array(nx * ny * 3);
    for (let j = 0; j < ny; j++) {
      for (let i = 0; i < nx; i++) {
        const k = j * nx + i;
        positions[3 * k] = x0 + i * cell;
        positions[3 * k + 1] = y0 + j * cell;
      }
    }
    // A simulation grid has up to a million nodes: fill a typed index array
    // directly rather than growing a list of six million numbers.
    const cells = Math.max(0, nx - 1) * Math.max(0, ny - 1);
    const indices = nx * ny > 65535 ? new Uint32Array(cells * 6) : new Uint16Array(cells * 6);
    let n = 0;
    for (let j = 0; j + 1 < ny; j++) {
      for (let i = 0; i + 1 < nx; i++) {
        const k = j * nx + i;
        indices[n++] = k;
        indices[n++] = k + 1;
        indices[n++] = k + nx;
        indices[n++] = k + 1;
        indices[n++] = k + nx + 1;
        indices[n++] = k + nx;
      }
    }
    const geometry = new BufferGeometry();
    geometry.setAttribute('position', new Float32BufferAttribute(positions, 3));
    geometry.setIndex(new BufferAttribute(indices, 1));
    const mesh = new Mesh(
      geometry,
      new MeshStandardMaterial({ color: '#c9b49a', roughness: 0.9, metalness: 0, flatShading: true, side: DoubleSide }),
    );
    mesh.frustumCulled = false;
    this.sim = mesh;
    this.group.add(mesh);
    this.refreshSimulation();
  }

  /** Copies the field's current heights (+ top) into the stock surface. */
  refreshSimulation(): void {
    const { sim, field } = this;
    if (!sim || !field) return;
    const attr = sim.geometry.getAttribute('position') as Float32BufferAttribute;
    const arr = attr.array as Float32Array;
    const n = Math.min(field.z.length, arr.length / 3);
    for (let k = 0; k < n; k++) arr[3 * k + 2] = field.z[k] + this.top;
    attr.needsUpdate = true;
    sim.geometry.computeBoundingSphere();
    this.changed();
  }

  /** Shows the cutter standing on its tip at position (Z + top), or hides it. */
  setTool(position: Vec3 | null, diameter = 6, length = 30): void {
    if (!position) {
      this.tool.visible = false;
      this.changed();
      return;
    }
    const shape = `${diameter}/${length}`;
    if (shape !== this.toolShape) {
      this.tool.geometry.dispose();
      this.tool.geometry = new CylinderGeometry(diameter / 2, diameter / 2, length, 24);
      this.toolShape = shape;
    }
    this.tool.position.set(position[0], position[1], position[2] + this.top + length / 2);
    this.tool.visible = true;
    this.changed();
  }

  get simulating(): boolean {
    return this.sim !== null;
  }

  /** Frees every geometry and material of the layer. */
  dispose(): void {
    this.setPaths([], this.top);
    this.setSimulation(null, this.top);
    disposeObject(this.tool);
  }
}

function geometryOf(flat: number[]): BufferGeometry {
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(flat, 3));
  return g;
}
