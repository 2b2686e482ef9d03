// Page entry. The first thing it does is make quarvel: URLs fetchable; then it starts the
// application on #app, with the splash and the first-start notice over the start screen.
import * as shell from './base/shell';
import { applyTheme } from './base/app-settings';
import { installPenRouting } from './base/pen-input';
import { createKernelTransport } from './kernel/transport';
import { App } from './appshell/app';
import { defaultShellServices } from './appshell/shell-services';
import { defaultWorkspacePieces } from './appshell/workspace-pieces';
import { publishAppTestHandle } from './appshell/app-test-handle';
import { playSplash } from './appshell/splash';
import { showWelcome } from './appshell/welcome-notice';
import './base/style.css';
import './base/test-handle';

interface PageStartMarks {
  __quarvelStartedAt?: number;
  __quarvelShell?: typeof shell;
  __quarvelKernel?: { createKernelTransport: typeof createKernelTransport };
}

const marks = globalThis as unknown as PageStartMarks;
marks.__quarvelStartedAt = Date.now();
shell.installFetchShim();
// End-to-end tests and benchmarks drive the shell interface through this handle.
marks.__quarvelShell = shell;
marks.__quarvelKernel = { createKernelTransport };

function insideField(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest('input, textarea') !== null;
}

applyTheme();
installPenRouting();
document.addEventListener('contextmenu', (event) => {
  if (!insideField(event.target)) event.preventDefault();
});

const host = document.getElementById('app');
if (host) {
  const app = new App(host, { services: defaultShellServices, pieces: defaultWorkspacePieces });
  app.start();
  publishAppTestHandle(app);
  document.documentElement.dataset.quarvelReady = '1';
  void playSplash().then(() => showWelcome(defaultShellServices));
}
