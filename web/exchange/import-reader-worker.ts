// The worker of `readInBackground`: reads one DXF or SVG file and answers with its curves in parts.
import type { Curve2D } from '../geometry/curve';
import type { DxfCurve } from './dxf-reader';
import { type ImportReadReply, type ImportReadRequest, readHere, replyParts } from './import-reading';

const scope = globalThis as unknown as {
  postMessage(message: ImportReadReply): void;
  addEventListener(type: 'message', handler: (event: MessageEvent<ImportReadRequest>) => void): void;
};

scope.addEventListener('message', (event) => {
  const { kind, bytes } = event.data;
  let lastShare = -1;
  try {
    const { curves, ...rest } = readHere(kind, bytes, (share) => {
      // Reports in steps of a per cent at the most.
      if (share - lastShare < 0.01) return;
      lastShare = share;
      scope.postMessage({ type: 'progress', share });
    });
    const all: readonly (DxfCurve | Curve2D)[] = curves;
    for (const part of replyParts(all)) scope.postMessage({ type: 'curves', curves: part });
    scope.postMessage({ type: 'done', result: rest });
  } catch (error) {
    scope.postMessage({ type: 'error', message: error instanceof Error ? error.message : String(error) });
  }
});
