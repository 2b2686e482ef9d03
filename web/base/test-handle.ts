// A handle on the page foundation for end-to-end tests in the real window. It is published only when
// the host answers its test hooks, which it does only in test runs (QUARVEL_TEST=1); elsewhere the
// probe is refused and nothing is exposed.
import * as settings from './app-settings';
import * as fileAccess from './file-access';
import * as recent from './recent-projects';
import * as database from './page-database';
import { isAppShell, testCall } from './shell';
import * as kit from './ui-kit';

export const pageBaseHandle = { ...kit, ...settings, ...fileAccess, ...recent, ...database };

if (isAppShell) {
  testCall('echo', { value: true }).then(
    () => {
      (globalThis as unknown as { __quarvelBase?: typeof pageBaseHandle }).__quarvelBase = pageBaseHandle;
    },
    () => {
      // Not a test run.
    },
  );
}
