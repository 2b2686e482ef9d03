// Readies new shader programs without the page's thread waiting for the GPU thread. The renderer
// only asks for programs to be compiled and linked; the first thing that asks a program something
// back (its uniform locations, at the first frame that uses it) waits until the GPU thread has done
// all of that, and under a software rasteriser a new view's programs take it hundreds of
// milliseconds. A fence behind the link requests tells, without waiting, when the GPU thread is
// through them; only then are the programs asked for their uniforms, a few per task.
import type { Material, WebGLProgram, WebGLRenderer } from 'three';

/** What a program may take of one task while its uniforms are looked up, in ms. */
export const lookupBudgetMs = 8;
/** How often the fence is looked at, in ms. */
const pollMs = 4;

const clock = (): number => (typeof performance !== 'undefined' ? performance.now() : Date.now());
const nextTask = (ms = 0) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The part of a WebGL 2 context this needs: fences, looked at without waiting. */
export interface FenceContext {
  fenceSync(condition: number, flags: number): WebGLSync | null;
  getSyncParameter(sync: WebGLSync, pname: number): unknown;
  deleteSync(sync: WebGLSync | null): void;
  flush(): void;
  isContextLost(): boolean;
  readonly SYNC_GPU_COMMANDS_COMPLETE: number;
  readonly SYNC_STATUS: number;
  readonly SIGNALED: number;
}

/**
 * Resolves once the GPU thread has carried out every request made so far, looking in a task of
 * its own each time (a fence's state only changes between tasks).
 */
export function gpuCaughtUp(gl: FenceContext): Promise<void> {
  const sync = typeof gl.fenceSync === 'function' ? gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0) : null;
  if (!sync) return nextTask();
  gl.flush();
  return new Promise((resolve) => {
    const look = () => {
      if (gl.isContextLost() || gl.getSyncParameter(sync, gl.SYNC_STATUS) === gl.SIGNALED) {
        gl.deleteSync(sync);
        resolve();
      } else setTimeout(look, pollMs);
    };
    setTimeout(look, 0);
  });
}

/** The renderer's own program of a material, once it has one. */
function programOf(renderer: WebGLRenderer, material: Material): WebGLProgram | undefined {
  return (renderer.properties.get(material) as { currentProgram?: WebGLProgram } | undefined)?.currentProgram;
}

/**
 * Has the renderer compile the programs of what `scene` holds and resolves when they are ready to
 * draw with: linked by the GPU thread and their uniforms looked up, all in tasks other than the
 * caller's and the frame's.
 */
export async function warmPrograms(renderer: WebGLRenderer, compile: () => Set<Material>): Promise<void> {
  await nextTask();
  const materials = compile();
  // A WebGL 1 context has no fences: gpuCaughtUp then only waits for the next task.
  await gpuCaughtUp(renderer.getContext() as FenceContext);
  const programs = new Set<WebGLProgram>();
  for (const m of materials) {
    const program = programOf(renderer, m);
    if (program) programs.add(program);
  }
  let started = clock();
  for (const program of programs) {
    if (clock() - started >= lookupBudgetMs) {
      await nextTask();
      started = clock();
    }
    program.getUniforms();
  }
}
