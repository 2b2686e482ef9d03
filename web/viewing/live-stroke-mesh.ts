// The stroke being drawn while the pen is down, as one mesh above the drawing.

import { Mesh, type BufferGeometry, type Group, type MeshBasicMaterial } from 'three';
import type { SketchStroke } from '../document/entity';
import type { Plane } from '../geometry/plane';
import type { StrokePoint } from '../strokes/stroke-point';
import { strokeGeometry, strokeMaterial } from './stroke-scene-mesh';
import { drawWithStrokeStencil } from './stroke-stencil';

/** The stroke being drawn while the pen is down. */
export interface LiveStroke {
  readonly points: readonly StrokePoint[];
  readonly style: SketchStroke;
  readonly plane: Plane;
}

/** What the live stroke needs of its scene: the colour bookkeeping of its material. */
export interface LiveStrokeHost {
  adopt(material: MeshBasicMaterial): MeshBasicMaterial;
  forget(material: MeshBasicMaterial): void;
}

/** Above every stored stroke and fill, below the lines. */
export const liveStrokeOrder = 0.99;

export class LiveStrokeMesh {
  mesh: Mesh<BufferGeometry, MeshBasicMaterial> | null = null;

  constructor(
    private readonly group: Group,
    private readonly host: LiveStrokeHost,
  ) {}

  /** Shows the stroke (none for null or a stroke without points). */
  update(live: LiveStroke | null): void {
    this.clear();
    if (!live || live.points.length === 0) return;
    const mesh = new Mesh(strokeGeometry(live.points, live.style, live.plane), this.host.adopt(strokeMaterial(live.style)));
    mesh.frustumCulled = false;
    drawWithStrokeStencil(mesh);
    mesh.renderOrder = liveStrokeOrder;
    this.group.add(mesh);
    this.mesh = mesh;
  }

  private clear(): void {
    if (!this.mesh) return;
    this.group.remove(this.mesh);
    this.mesh.geometry.dispose();
    this.host.forget(this.mesh.material);
    this.mesh = null;
  }
}
