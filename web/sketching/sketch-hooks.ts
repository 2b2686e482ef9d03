// What the sketch commands need from the workspace: the brush bar, the
// smoothing panel, the live stroke and the preview of a moved perspective guide.
import type { Plane } from '../geometry/plane';
import type { SketchStroke } from '../document/entity';
import type { StrokePoint } from '../strokes/stroke-point';
import type { PerspectiveGuide } from '../strokes/perspective';

/** The stroke being drawn, shown while the pen is down. */
export interface LiveStroke {
  readonly points: readonly StrokePoint[];
  /** The current style with an empty pressure list. */
  readonly style: SketchStroke;
  readonly plane: Plane;
}

export interface SmoothingShape {
  readonly label: string;
  readonly active: boolean;
  readonly onToggle: () => void;
}

export interface SmoothingPanelOptions {
  /** 0…1 */
  readonly value: number;
  readonly onInput: (value: number) => void;
  readonly shape?: SmoothingShape;
  /** Number of strokes, noted when above 1. */
  readonly count?: number;
  readonly onAccept: () => void;
}

export interface SketchCommandHooks {
  /** The brush bar as command panel, or nothing (touch interface). */
  brushBar(): HTMLElement | null | undefined;
  smoothingPanel(options: SmoothingPanelOptions): HTMLElement;
  /** The stroke being drawn, after every pointer move; its points list changes with the next move, so a hook that keeps it copies it. */
  setLiveStroke(stroke: LiveStroke | null): void;
  previewGuide(layerId: string, guide: PerspectiveGuide | null): void;
}
