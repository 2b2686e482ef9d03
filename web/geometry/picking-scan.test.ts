import { describe, it } from 'vitest';
import { expectSameAsScan, projectors } from './testing/picking-scan-check';

describe('picking and snapping against a scan of every item, in plain views', () => {
  it.each(['top view', 'a projector that writes into the array it is handed'])('gives the same items, distances, points, fills and snap candidates (%s)', (name) => {
    expectSameAsScan(projectors[name]);
  });
});
