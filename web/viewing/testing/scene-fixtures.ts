// Test material for the scene tests: a plain drawing layer, shown and unlocked.
import type { DrawingLayer } from '../../document/layer';

/** A visible, unlocked white CAD layer named after its id; `extra` overrides any field. */
export const layer = (id: string, extra: Partial<DrawingLayer> = {}): DrawingLayer => ({
  id,
  name: id,
  color: '#ffffff',
  visible: true,
  locked: false,
  kind: 'cad',
  ...extra,
});
