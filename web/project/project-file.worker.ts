// Deflates and inflates project files away from the page's thread (see project-file-work.ts).
import { serveWorkerTask } from '../base/worker-task';
import { doProjectFileWork, handedOver } from './project-file-work';

serveWorkerTask(doProjectFileWork, handedOver);
