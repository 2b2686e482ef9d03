// Stencil references for strokes that must keep one even transparency where
// their own triangles overlap. Each such stroke draws with "pass where the
// buffer differs from my reference, then write my reference", so it blends
// every pixel once.
//
// The reference is handed out when the stroke is drawn, not when its material
// is made: a counter that restarts with every render call. Handing them out at
// material creation breaks after 254 materials (they are made on every rebuild,
// so that happens quickly): a new stroke then shares its reference with an older
// one still on screen and loses every pixel where the two overlap. When one
// render call draws more than 254 such strokes, the stencil buffer is cleared
// (within the current scissor, i.e. the current view) before the counter starts
// again, so two strokes drawn in one render call never meet the same reference.

import {
  KeepStencilOp,
  NotEqualStencilFunc,
  ReplaceStencilOp,
  type Material,
  type Object3D,
  type WebGLRenderer,
} from 'three';

/** The highest reference handed out before the buffer is cleared and counting restarts. */
export const maxStencilRef = 254;

/** What the counter needs of the renderer: its render-call count and a stencil clear. */
export interface StencilRenderer {
  readonly info: { readonly render: { readonly frame: number } };
  clearStencil(): void;
}

interface Counter {
  frame: number;
  next: number;
}

const counters = new WeakMap<object, Counter>();

/** The next stencil reference for a stroke drawn now by this renderer (1…254). */
export function nextStencilRef(renderer: StencilRenderer): number {
  let c = counters.get(renderer);
  if (!c) {
    c = { frame: -1, next: 1 };
    counters.set(renderer, c);
  }
  if (c.frame !== renderer.info.render.frame) {
    c.frame = renderer.info.render.frame;
    c.next = 1;
  } else if (c.next > maxStencilRef) {
    renderer.clearStencil();
    c.next = 1;
  }
  return c.next++;
}

/** Sets a material up to blend each pixel of its object once (its reference is set at draw time). */
export function useStrokeStencil(material: Material): void {
  material.stencilWrite = true;
  material.stencilFunc = NotEqualStencilFunc;
  material.stencilRef = 1;
  material.stencilFuncMask = 0xff;
  material.stencilWriteMask = 0xff;
  material.stencilFail = KeepStencilOp;
  material.stencilZFail = KeepStencilOp;
  material.stencilZPass = ReplaceStencilOp;
}

/**
 * Makes an object take a fresh stencil reference each time it is drawn, for
 * materials set up with useStrokeStencil (others are left alone).
 */
export function drawWithStrokeStencil(object: Object3D): void {
  object.onBeforeRender = (renderer: WebGLRenderer, _scene, _camera, _geometry, material) => {
    if (material.stencilWrite) material.stencilRef = nextStencilRef(renderer);
  };
}
