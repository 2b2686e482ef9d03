// Reads 3DM files away from the page's thread (see rhino3dm-import.ts).
import { serveWorkerTask } from '../base/worker-task';
import { read3dmInWorker } from './rhino3dm-import';

serveWorkerTask(read3dmInWorker);
