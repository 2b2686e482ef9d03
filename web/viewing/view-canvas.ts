// The views' canvas, kept with its WebGL context when its views close and handed to the next
// views made. Under a software rasteriser a new context's first frame holds the page's commit for
// 60-100 ms while the GPU thread sets the context up, and every opened project met that in its
// first frame; a context handed on does not. It also keeps the page at one context however many
// projects are opened.

let spare: HTMLCanvasElement | null = null;

/** The spare canvas if there is one (its context, if it has one, comes with it), else a new one. */
export function takeViewCanvas(): HTMLCanvasElement {
  const canvas = spare ?? document.createElement('canvas');
  spare = null;
  return canvas;
}

/**
 * Takes back a closed view's canvas, whose renderer is disposed (the context then holds nothing
 * of the closed views), out of the page. Views opened in the same task (the next project) take it
 * as it is, at the size they most likely need. Left spare, its drawing buffer shrinks to one pixel
 * in a task of its own (resizing waits for the GPU thread), so that what is kept is the context
 * alone; it grows again at the next views' size, which costs a frame nothing like a new context's
 * first. With a canvas spare already, `loseContext` is called for this one, in a task of its own
 * too.
 */
export function giveBackViewCanvas(canvas: HTMLCanvasElement, loseContext: () => void): void {
  canvas.remove();
  if (spare !== null && spare !== canvas) {
    setTimeout(loseContext, 0);
    return;
  }
  spare = canvas;
  setTimeout(() => {
    if (spare !== canvas) return;
    canvas.width = 1;
    canvas.height = 1;
  }, 0);
}
