// Makes Base64 text and reads it away from the page's thread (see base64-off-thread.ts).
import { bytesHandedOver, doBase64Work } from './base64-work';
import { serveWorkerTask } from './worker-task';

serveWorkerTask(doBase64Work, bytesHandedOver);
