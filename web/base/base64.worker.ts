// Makes Base64 text away from the page's thread (see base64-off-thread.ts).
import { bytesToBase64 } from './base64';
import { serveWorkerTask } from './worker-task';

serveWorkerTask(bytesToBase64);
