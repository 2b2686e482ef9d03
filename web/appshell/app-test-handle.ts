// A handle on the application object for end-to-end tests and benchmarks in the real window. It is
// published only when the host answers its test hooks, which it does only in test runs.
import { isAppShell, testCall } from '../base/shell';
import type { App } from './app';
import { loadBackupList } from './project-backups';
import { registerWorkspaceExtension } from './workspace';

export interface AppTestHandle {
  readonly app: App;
  readonly loadBackupList: typeof loadBackupList;
  readonly registerWorkspaceExtension: typeof registerWorkspaceExtension;
}

export function publishAppTestHandle(app: App): void {
  if (!isAppShell) return;
  testCall('echo', { value: true }).then(
    () => {
      (globalThis as unknown as { __quarvelApp?: AppTestHandle }).__quarvelApp = { app, loadBackupList, registerWorkspaceExtension };
    },
    () => {
      // Not a test run.
    },
  );
}
