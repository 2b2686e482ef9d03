// The geometry core in one import.
export * from './length';
export * from './vec';
export * from './affine';
export * from './transform';
export * from './plane';
export * from './curve';
export * from './nurbs';
export * from './tessellate';
export * from './pieces';
export * from './closest';
export * from './curve-transform';
export * from './control-points';
export * from './simplify';
export * from './shapes';
