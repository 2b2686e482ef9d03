// The brush and stroke engine in one import.
export * from './brushes';
export * from './stroke-point';
export * from './conditioning';
export * from './half-widths';
export * from './seeded-random';
export * from './stroke-part';
export * from './ribbon';
export * from './stroke-parts';
export * from './stroke-outlines';
export * from './stroke-mesh';
export * from './polyline-tools';
export * from './shape-fits';
export * from './stroke-fitting';
export * from './shape-recognition';
export * from './perspective';
