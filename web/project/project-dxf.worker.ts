// Writes and deflates the DXF copy of a save away from the page's thread (see dxf-copy-work.ts).
import { serveWorkerTask } from '../base/worker-task';
import { doDxfCopyWork, dxfCopyHandedBack } from './dxf-copy-work';

serveWorkerTask(doDxfCopyWork, dxfCopyHandedBack);
