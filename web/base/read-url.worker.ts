// Reads the bytes of a URL away from the page's thread (see read-url-off-thread.ts).
import { readBinaryUrl } from './read-url';
import { serveWorkerTask } from './worker-task';

serveWorkerTask(readBinaryUrl, (buffer) => [buffer]);
