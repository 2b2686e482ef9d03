import { describe, it } from 'vitest';
import { expectSameAsBefore, projectors } from './picking-before-check';

describe('picking and snapping against the code as it was, in plain views', () => {
  it.each(['top view', 'a projector that writes into the array it is handed'])('gives the same items, distances, points, fills and snap candidates (%s)', (name) => {
    expectSameAsBefore(projectors[name]);
  });
});
