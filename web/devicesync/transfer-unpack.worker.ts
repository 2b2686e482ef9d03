// Reads a received project file away from the page's thread (see transfer-unpack.ts).
import { serveWorkerTask } from '../base/worker-task';
import { readProjectZip } from '../project/project-zip';
import { transferReadLimits, transferUndoSteps } from './transfer-zip';
import type { TransferWork } from './transfer-unpack';

serveWorkerTask((work: TransferWork) => (work.kind === 'steps' ? transferUndoSteps(work.bytes) : readProjectZip(work.bytes, transferReadLimits)));
