import { describe, expect, it } from 'vitest';
import { controlPointsOf } from '../geometry/control-points';
import type { Vec3 } from '../geometry/vec';
import { DrawingDocument } from '../document/drawing-document';
import type { PreviewItem } from '../commands/command-types';
import { ControlPointGrips, type GripScene } from './grips';

class SceneStub implements GripScene {
  grips: readonly Vec3[] = [];
  hidden: string[] = [];
  preview: readonly PreviewItem[] = [];
  setGrips(points: readonly Vec3[]): void {
    this.grips = points;
  }
  setHidden(ids: Iterable<string>): void {
    this.hidden = [...ids];
  }
  setPreview(items: readonly PreviewItem[]): void {
    this.preview = items;
  }
}

/** A top view at one pixel per millimetre; slot 1 sees nothing. */
const project = (slot: number, p: Vec3): [number, number] | null => (slot === 0 ? [p[0], -p[1]] : null);

function setUp() {
  const doc = new DrawingDocument();
  const [circle, line, poly] = doc.addEntities([
    { curve: { type: 'circle', center: [0, 0], radius: 10 }, plane: { kind: 'xy', offset: 0 } },
    { curve: { type: 'line', a: [50, 0], b: [60, 0] }, plane: { kind: 'xy', offset: 2 } },
    { curve: { type: 'polycurve', segments: [{ type: 'line', a: [0, 0], b: [1, 0] }] }, plane: { kind: 'xy', offset: 0 } },
  ]);
  const scene = new SceneStub();
  const grips = new ControlPointGrips(doc, scene, project);
  return { doc, scene, grips, circle, line, poly };
}

describe('control-point grips', () => {
  it('shows the points of curves that have them, in 3D, and forgets deleted curves', () => {
    const { doc, scene, grips, circle, line, poly } = setUp();
    expect(grips.show([circle.id, line.id, poly.id])).toBe(2);
    expect(grips.active).toBe(true);
    expect(scene.grips).toHaveLength(controlPointsOf(circle.curve).length + 2);
    expect(scene.grips[scene.grips.length - 1]).toEqual([60, 0, 2]);
    doc.removeEntities([line.id]);
    grips.refresh();
    expect(scene.grips).toHaveLength(controlPointsOf(circle.curve).length);
    grips.hide();
    expect(grips.active).toBe(false);
    expect(scene.grips).toEqual([]);
  });

  it('hits the nearest point strictly inside the radius, in the given view only', () => {
    const { grips, line } = setUp();
    grips.show([line.id]);
    expect(grips.hitTest(0, [58, 0])).toEqual({ entityId: line.id, index: 1 });
    expect(grips.hitTest(0, [51, 8.9])).toEqual({ entityId: line.id, index: 0 });
    expect(grips.hitTest(0, [50, 9])).toBeNull();
    expect(grips.hitTest(1, [50, 0])).toBeNull();
  });

  it('dragging a circle point previews and stores a NURBS curve as one step "Kontrollpunkt"', () => {
    const { doc, scene, grips, circle } = setUp();
    grips.show([circle.id]);
    const hit = grips.hitTest(0, [10, 0]);
    expect(hit).not.toBeNull();
    grips.startDrag(hit!, [10, 0]);
    expect(grips.isDragging).toBe(true);
    expect(scene.hidden).toEqual([circle.id]);
    grips.drag([15, 0, 0], [15, 0]);
    expect(scene.preview[0].curve.type).toBe('nurbs');
    expect(scene.grips).toContainEqual([15, 0, 0]);
    grips.endDrag([20, 0, 0], [20, 0]);
    const stored = doc.entity(circle.id)!.curve;
    expect(stored.type).toBe('nurbs');
    expect(controlPointsOf(stored)).toContainEqual([20, 0]);
    expect(doc.undoLabel).toBe('Kontrollpunkt');
    expect(scene.hidden).toEqual([]);
    expect(scene.preview).toEqual([]);
  });

  it('hiding during a drag leaves the circle unchanged', () => {
    const { doc, scene, grips, circle } = setUp();
    grips.show([circle.id]);
    grips.startDrag(grips.hitTest(0, [10, 0])!, [10, 0]);
    grips.drag([15, 5, 0], [15, -5]);
    grips.hide();
    expect(grips.isDragging).toBe(false);
    expect(doc.entity(circle.id)).toBe(circle);
    expect(doc.canUndo).toBe(true);
    expect(doc.undoLabel).toBe('Zeichnen');
    expect(scene.hidden).toEqual([]);
    expect(scene.grips).toEqual([]);
  });

  it('a drag maps the 3D cursor into the curve\'s own plane', () => {
    const { doc, grips, line } = setUp();
    grips.show([line.id]);
    grips.startDrag({ entityId: line.id, index: 0 }, [50, 0]);
    grips.endDrag([40, 3, 99], [40, -3]);
    expect(doc.entity(line.id)?.curve).toEqual({ type: 'line', a: [40, 3], b: [60, 0] });
  });

  it('a press and release within the click tolerance changes nothing, even when the cursor snaps away', () => {
    // [pointer positions after the press at (9, 1), snapped 3D cursor of the release]
    const cases: [string, [number, number][], Vec3][] = [
      ['no move', [], [10, 0, 0]],
      ['snapped elsewhere', [], [30, 0, 0]],
      ['wobble inside the tolerance', [[11, 3], [12, -1]], [40, 40, 0]],
    ];
    for (const [name, moves, release] of cases) {
      const { doc, scene, grips, circle } = setUp();
      grips.show([circle.id]);
      grips.startDrag(grips.hitTest(0, [9, 1])!, [9, 1]);
      for (const m of moves) grips.drag([m[0], -m[1], 0], m);
      expect(scene.preview, name).toEqual([]);
      grips.endDrag(release, [9 + 2, 1 + 2]);
      expect(doc.entity(circle.id), name).toBe(circle);
      expect(doc.undoLabel, name).toBe('Zeichnen');
      expect(grips.isDragging, name).toBe(false);
      expect(scene.hidden, name).toEqual([]);
      expect(scene.preview, name).toEqual([]);
    }
  });

  it('a drag that left the tolerance stays a drag when it comes back near the press', () => {
    const { doc, grips, line } = setUp();
    grips.show([line.id]);
    grips.startDrag({ entityId: line.id, index: 0 }, [50, 0]);
    grips.drag([44, 0, 0], [44, 0]);
    grips.endDrag([51, 0, 0], [51, 0]);
    expect(doc.entity(line.id)?.curve).toEqual({ type: 'line', a: [51, 0], b: [60, 0] });
    expect(doc.undoLabel).toBe('Kontrollpunkt');
  });
});
