import { describe, it } from 'vitest';
import { expectSameAsBefore, projectors } from './picking-before-check';

describe('picking and snapping against the code as it was, in perspective and where points do not project', () => {
  it.each(['perspective', 'a view that does not show every point'])('gives the same items, distances, points, fills and snap candidates (%s)', (name) => {
    expectSameAsBefore(projectors[name]);
  });
});
