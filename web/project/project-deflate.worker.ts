// Deflates one entry of a project file at a time, away from the page's thread (see deflate-pool.ts).
import { serveWorkerTask } from '../base/worker-task';
import { doDeflateWork, packedHandedBack } from './deflate-pool';

serveWorkerTask(doDeflateWork, packedHandedBack);
