import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Entity } from '../document/entity';
import { createProject } from '../project/project-document';
import { readSliceMs } from '../project/project-open';
import { sampleDrawing } from '../project/testing/project-fixtures';
import { writeProjectZip } from '../project/project-zip';
import { readLiveScene } from './transfer-unpack';

afterEach(() => {
  vi.restoreAllMocks();
});

/** A project of `count` free-hand strokes of 120 points, as a sender's live scene brings it. */
function sceneOf(count: number): Uint8Array {
  const doc = createProject({ name: 'Striche', displayUnit: 'mm', workArea: { widthMm: 600, depthMm: 400 } });
  const entities: Entity[] = Array.from({ length: count }, (_, i) => {
    const points = Array.from({ length: 120 }, (_, j): [number, number] => [i + j * 0.4, Math.sin(j / 8 + i) * 6]);
    return {
      id: `s${i}`,
      layerId: 'L1',
      plane: { kind: 'xy', offset: 0 },
      curve: { type: 'polyline', points, closed: false },
      sketch: { brush: 'felt', color: '#203040', opacity: 0.9, width: 1.2, pressure: points.map((_, j) => 0.3 + (j % 10) / 20) },
    };
  });
  doc.drawing = { ...sampleDrawing(), entities, bodies: [] };
  return writeProjectZip(doc);
}

describe('reading a live scene', () => {
  it('gives the page its turn as often as opening a project does', async () => {
    const bytes = sceneOf(3000);
    // A clock that runs on by a millisecond each time it is read, and the pauses the reading takes.
    let now = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => (now += 1));
    const stretches: number[] = [];
    let stretchFrom = 0;
    const pause = globalThis.setTimeout;
    vi.spyOn(globalThis, 'setTimeout').mockImplementation(((fn: () => void, ms?: number) => {
      stretches.push(now - stretchFrom);
      return pause(() => {
        stretchFrom = now;
        fn();
      }, ms);
    }) as typeof setTimeout);
    const scene = await readLiveScene(bytes);
    expect(scene.drawing.entities).toHaveLength(3000);
    expect(scene.drawing.entities[2999]).toMatchObject({ id: 's2999' });
    expect(stretches.length).toBeGreaterThan(1);
    // A stretch ends at the first look at the clock past the slice (a look per piece read).
    expect(Math.max(...stretches)).toBeLessThanOrEqual(readSliceMs + 2);
  });
});
