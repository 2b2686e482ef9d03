import { describe, it } from 'vitest';
import { expectSameAsScan, projectors } from './testing/picking-scan-check';

describe('picking and snapping against a scan of every item, in perspective and where points do not project', () => {
  it.each(['perspective', 'a view that does not show every point'])('gives the same items, distances, points, fills and snap candidates (%s)', (name) => {
    expectSameAsScan(projectors[name]);
  });
});
