// A handle on the application object for end-to-end tests and benchmarks in the real window. It is
// published only when the host answers its test hooks, which it does only in test runs.
import { isAppShell, testCall } from '../base/shell';
import type { App } from './app';
import { loadBackupList } from './project-backups';
import type { NamedPiece } from './workspace';

export interface AppTestHandle {
  readonly app: App;
  readonly loadBackupList: typeof loadBackupList;
  /** Adds a piece after the application's own to every workspace opened from now on. */
  addWorkspacePiece(piece: NamedPiece): void;
}

export function publishAppTestHandle(app: App): void {
  if (!isAppShell) return;
  testCall('echo', { value: true }).then(
    () => {
      const handle: AppTestHandle = {
        app,
        loadBackupList,
        addWorkspacePiece: (piece) => {
          app.workspacePieces = [...app.workspacePieces, piece];
        },
      };
      (globalThis as unknown as { __quarvelApp?: AppTestHandle }).__quarvelApp = handle;
    },
    () => {
      // Not a test run.
    },
  );
}
