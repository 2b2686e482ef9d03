// Starting the shared kernel client so that its process really starts: the host's transport starts
// the process on the first request or on its own start, while the client's start only waits for
// the ready message (and would wait for ever before the first request could be sent).
import { geometryWorker } from '../kernel/geometry-worker-client';

export function startKernel(): Promise<void> {
  const ready = geometryWorker.start();
  (geometryWorker.worker as { start?: () => void } | null)?.start?.();
  return ready;
}
