// Drives commands in tests like a person: clicks, picks, typed lines,
// options and strokes over the engine with a stub view.
import type { Curve2D } from '../../geometry/curve';
import type { Plane, PlaneKind } from '../../geometry/plane';
import type { Vec2 } from '../../geometry/vec';
import type { Entity, EntityRequest } from '../../document/entity';
import { makeHarness, pointerAt, settleMicrotasks } from '../../commands/testing/engine-harness';
import type { CommandDefinition } from '../../commands/command-types';

export function commandDriver(commands: readonly CommandDefinition[], unit: 'mm' | 'cm' = 'mm') {
  const h = makeHarness(unit);
  h.engine.register(commands);
  let done: Promise<void> = Promise.resolve();
  const d = {
    ...h,
    start(name: string) {
      done = h.engine.run(name);
      return d;
    },
    async click(p: Vec2, kind: PlaneKind = 'xy', offset = 0) {
      await settleMicrotasks();
      h.engine.onClick(pointerAt(p, { kind, offset }));
      await settleMicrotasks();
    },
    /** Clicks with the entity under the cursor. */
    async pick(entity: Entity, p: Vec2) {
      await settleMicrotasks();
      const current = h.doc.entity(entity.id) ?? entity;
      h.view.entitiesUnderCursor = [current];
      h.engine.onClick(pointerAt(p, { kind: current.plane.kind, offset: current.plane.offset }));
      h.view.entitiesUnderCursor = [];
      await settleMicrotasks();
    },
    async type(line: string) {
      await settleMicrotasks();
      h.engine.submit(line);
      await settleMicrotasks();
    },
    async option(key: string) {
      await settleMicrotasks();
      h.engine.selectOption(key);
      await settleMicrotasks();
    },
    async escape() {
      await settleMicrotasks();
      h.engine.escape();
      await settleMicrotasks();
    },
    move(p: Vec2, kind: PlaneKind = 'xy') {
      h.engine.onCursor(pointerAt(p, { kind }));
    },
    /** Adds entities outside any command (one undo step "Zeichnen"). */
    add(...requests: EntityRequest[]): Entity[] {
      return h.doc.addEntities(requests);
    },
    finished: () => done,
    /** Undo labels, oldest first. */
    steps: (): string[] => [...h.doc.undoLabels].reverse(),
    curves: (): Curve2D[] => h.doc.state.entities.map((e) => e.curve),
    errors: (): string[] => h.ui.flashes.filter((f) => f.kind === 'error').map((f) => f.text),
  };
  return d;
}

export const top: Plane = { kind: 'xy', offset: 0 };
export const front: Plane = { kind: 'xz', offset: 0 };

export const line = (a: Vec2, b: Vec2, plane: Plane = top): EntityRequest => ({ curve: { type: 'line', a, b }, plane });
