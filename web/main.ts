// Page entry. The first thing it does is make quarvel: URLs fetchable; then it mounts into #app.
// Until the application object exists, a placeholder is mounted that has nothing unsaved, so the
// window may close whenever the user asks (the shell destroys it when no close handler objects).
import * as shell from './base/shell';
import { createKernelTransport } from './kernel/transport';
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

function mountPlaceholder(root: HTMLElement): void {
  const title = document.createElement('div');
  title.textContent = 'Quarvel';
  title.style.cssText = 'color:#e6e6e6;font:600 28px system-ui,sans-serif;padding:48px;';
  root.replaceChildren(title);
}

const app = document.getElementById('app');
if (app) mountPlaceholder(app);
document.documentElement.dataset.quarvelReady = '1';
