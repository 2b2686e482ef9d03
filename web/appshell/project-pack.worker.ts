// Compresses a project file away from the page's thread (see project-pack.ts).
import { serveWorkerTask } from '../base/worker-task';
import { zipEntries, type ProjectZipEntries } from '../project/project-zip';

serveWorkerTask(
  (entries: ProjectZipEntries) => zipEntries(entries),
  (bytes: Uint8Array) => [bytes.buffer as ArrayBuffer],
);
