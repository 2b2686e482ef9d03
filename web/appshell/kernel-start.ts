// Starting the shared kernel client so that its process really starts: the host's transport starts
// the process on the first request or on its own start, while the client's start only waits for
// the ready message (and would wait for ever before the first request could be sent).
import { toast } from '../base/toast';
import { geometryWorker, type GeometryStatus } from '../kernel/geometry-worker-client';

export function startKernel(): Promise<void> {
  const ready = geometryWorker.start();
  (geometryWorker.worker as { start?: () => void } | null)?.start?.();
  return ready;
}

const kernelStartDelayMs = 400;
const kernelFailureText = '3D-Kern konnte nicht geladen werden.';

/**
 * A workspace's hold on the shared kernel client: a failure is shown (the workspace stays usable),
 * work in progress marks `root` busy, and the process starts 400 ms after the workspace opened.
 * Returns the release; the client outlives the workspace, so callbacks left on it would hold all of it.
 */
export function holdKernel(root: HTMLElement, isDisposed: () => boolean): () => void {
  const onStatus = (status: GeometryStatus, message?: string) => {
    if (status === 'fehler' && !isDisposed()) toast(message || kernelFailureText, 'error');
  };
  const onBusy = (busy: boolean) => root.classList.toggle('busy', busy);
  geometryWorker.onStatus = onStatus;
  geometryWorker.onBusy = onBusy;
  const timer = window.setTimeout(() => {
    startKernel().catch(() => undefined);
  }, kernelStartDelayMs);
  return () => {
    clearTimeout(timer);
    if (geometryWorker.onStatus === onStatus) geometryWorker.onStatus = null;
    if (geometryWorker.onBusy === onBusy) geometryWorker.onBusy = null;
  };
}
