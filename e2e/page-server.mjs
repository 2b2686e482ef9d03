// The page modules served by Vite's dev server on the loopback address, and Debian's chromium
// (headless) to open them in: what the browser-side end-to-end checks start before their tests.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

/** Debian's chromium, or undefined where it is not installed. */
export const chromiumPath = ['/usr/bin/chromium', '/usr/lib/chromium/chromium'].find((p) => existsSync(p));

/** Starts a dev server over the repository; `origin` is its http address, `close` stops it. */
export async function servePageModules() {
  // A dependency cache of its own: test files run side by side, and a server that rewrites the
  // shared node_modules/.vite aborts the page loads of another.
  const cacheDir = mkdtempSync(join(tmpdir(), 'quarvel-vite-'));
  const server = await createServer({
    configFile: false,
    root: new URL('..', import.meta.url).pathname,
    cacheDir,
    logLevel: 'silent',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  });
  await server.listen();
  return {
    origin: `http://127.0.0.1:${server.httpServer.address().port}`,
    close: async () => {
      await server.close();
      rmSync(cacheDir, { recursive: true, force: true });
    },
  };
}

/** Launches headless chromium; `webgl` allows its software WebGL for pixel checks. */
export function launchChromium({ webgl = false } = {}) {
  const args = webgl ? ['--no-sandbox', '--enable-unsafe-swiftshader'] : ['--no-sandbox'];
  return chromium.launch({ executablePath: chromiumPath, headless: true, args });
}
