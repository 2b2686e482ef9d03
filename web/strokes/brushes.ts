// The built-in pens and brushes of free-hand sketching. The table is a constant
// of the program: strokes name their brush by id, and everything that paints a
// stroke (view, export) looks the definition up here.

export type BrushTexture =
  | 'marker'
  | 'dashed'
  | 'bristle'
  | 'wash'
  | 'grain'
  | 'soft'
  | 'spray'
  | 'pencil';

/** Pencil shading values of a graded pencil (all relative, no unit). */
export interface PencilGrade {
  /** Amount of graphite at full pressure. */
  readonly cover: number;
  /** Share of the cover laid down without pressure. */
  readonly base: number;
  /** Softness of the transition between paper-grain hills and valleys. */
  readonly soft: number;
  /** Paper-grain tile size relative to the stroke width. */
  readonly tooth: number;
  /** Mix between fixed paper grain (0) and streaks along the stroke (1). */
  readonly streak: number;
}

export interface BrushDef {
  readonly label: string;
  /** Default stroke width in mm. */
  readonly width: number;
  readonly opacity: number;
  /** How strongly pen pressure changes the width, 0 = not at all. */
  readonly pressure: number;
  readonly taper: boolean;
  /** Absent means a solid stroke. */
  readonly texture?: BrushTexture;
  /** Angle of a flat calligraphy nib in radians. */
  readonly nib?: number;
  readonly fineSmoothing?: boolean;
  /** Grain dot size relative to the width (texture "grain"). */
  readonly grain?: number;
  readonly grade?: PencilGrade;
}

export type BrushId =
  | 'graphite'
  | 'pencil2H'
  | 'pencilHB'
  | 'pencil2B'
  | 'pencil4B'
  | 'pencil6B'
  | 'fineliner'
  | 'fineliner2'
  | 'ink'
  | 'paintbrush'
  | 'pencil'
  | 'felt'
  | 'marker'
  | 'calligraphy'
  | 'dashed'
  | 'oil'
  | 'watercolor'
  | 'chalk'
  | 'charcoal'
  | 'airbrush'
  | 'spray';

function gradedPencil(gradeName: string, width: number, opacity: number, grade: PencilGrade): BrushDef {
  return { label: `Bleistift \u03b2 ${gradeName}`, width, opacity, pressure: 0.2, taper: true, texture: 'pencil', grade };
}

const table: Readonly<Record<BrushId, BrushDef>> = {
  graphite: { label: 'Bleistift', width: 0.5, opacity: 0.72, pressure: 0.75, taper: true },
  pencil2H: gradedPencil('2H', 0.35, 0.45, { cover: 0.62, base: 0.3, soft: 0.18, tooth: 0.22, streak: 0.35 }),
  pencilHB: gradedPencil('HB', 0.45, 0.62, { cover: 0.72, base: 0.28, soft: 0.22, tooth: 0.2, streak: 0.3 }),
  pencil2B: gradedPencil('2B', 0.55, 0.75, { cover: 0.8, base: 0.26, soft: 0.25, tooth: 0.19, streak: 0.25 }),
  pencil4B: gradedPencil('4B', 0.75, 0.85, { cover: 0.88, base: 0.24, soft: 0.28, tooth: 0.17, streak: 0.2 }),
  pencil6B: gradedPencil('6B', 1, 0.92, { cover: 0.95, base: 0.22, soft: 0.3, tooth: 0.15, streak: 0.15 }),
  fineliner: { label: 'Fineliner', width: 0.35, opacity: 1, pressure: 0, taper: false },
  fineliner2: { label: 'Fineliner 2', width: 0.15, opacity: 1, pressure: 0, taper: false, fineSmoothing: true },
  ink: { label: 'Tusche', width: 1.2, opacity: 1, pressure: 0.95, taper: true },
  paintbrush: { label: 'Pinsel', width: 4, opacity: 0.9, pressure: 1, taper: true },
  pencil: { label: 'Buntstift', width: 0.8, opacity: 0.85, pressure: 0.7, taper: true },
  felt: { label: 'Filzstift', width: 1.2, opacity: 1, pressure: 0.25, taper: false },
  marker: { label: 'Marker', width: 5, opacity: 0.45, pressure: 0.1, taper: false, texture: 'marker' },
  calligraphy: { label: 'Kalligrafie', width: 3, opacity: 1, pressure: 0.3, taper: false, nib: Math.PI / 4 },
  dashed: { label: 'Strichlinie', width: 0.5, opacity: 1, pressure: 0, taper: false, texture: 'dashed' },
  oil: { label: 'Ölpinsel', width: 7, opacity: 0.8, pressure: 0.6, taper: true, texture: 'bristle' },
  watercolor: { label: 'Aquarell', width: 8, opacity: 0.2, pressure: 0.7, taper: true, texture: 'wash' },
  chalk: { label: 'Kreide', width: 3, opacity: 0.8, pressure: 0.4, taper: false, texture: 'grain', grain: 0.13 },
  charcoal: { label: 'Kohle', width: 4, opacity: 0.7, pressure: 0.6, taper: true, texture: 'grain', grain: 0.2 },
  airbrush: { label: 'Airbrush', width: 6, opacity: 0.2, pressure: 0.8, taper: false, texture: 'soft' },
  spray: { label: 'Sprühdose', width: 10, opacity: 0.45, pressure: 0.3, taper: false, texture: 'spray' },
};

/** Order of the brush bar and of the brush commands. */
export const brushOrder: readonly BrushId[] = Object.freeze([
  'graphite',
  'pencil2H',
  'pencilHB',
  'pencil2B',
  'pencil4B',
  'pencil6B',
  'fineliner',
  'fineliner2',
  'ink',
  'paintbrush',
  'pencil',
  'felt',
  'marker',
  'calligraphy',
  'dashed',
  'oil',
  'watercolor',
  'chalk',
  'charcoal',
  'airbrush',
  'spray',
] as const);

/** The pencils offered together (for example one group of the tool wheel). */
export const pencilGrades: readonly BrushId[] = Object.freeze(brushOrder.slice(0, 6));

/**
 * Brush id → definition. The object has no prototype, so a stored stroke whose
 * brush is "constructor" or "toString" finds nothing instead of a function.
 */
export const brushDefs: Readonly<Record<string, BrushDef | undefined>> = Object.freeze(
  Object.assign(Object.create(null) as Record<string, BrushDef>, table),
);

export function isBrushId(id: string): id is BrushId {
  return brushDefs[id] !== undefined;
}

/** The definition a stroke is painted with: felt for an id this program does not know. */
export function strokeBrushDef(id: string): BrushDef {
  return brushDefs[id] ?? table.felt;
}

/**
 * A layered brush is painted part after part (ribbons and dots) so overlaps build
 * up colour; every other brush is painted as one shape with one opacity.
 */
export function isLayeredBrush(id: string): boolean {
  const texture = brushDefs[id]?.texture;
  return texture !== undefined && texture !== 'dashed' && texture !== 'pencil';
}
