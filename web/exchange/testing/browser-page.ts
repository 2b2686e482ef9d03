// Test support: a page in a real browser (Debian's chromium, headless), with the page modules
// served by Vite's dev server on the loopback address, for what exists only there (canvas
// encoding, image decoding, the WebAssembly load).
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

export const chromiumPath = ['/usr/bin/chromium', '/usr/lib/chromium/chromium'].find((p) => existsSync(p));

/** Runs a script in the page; given as text, because the test runner rewrites `import()` in functions. */
export type RunInPage = <T>(body: string) => Promise<T>;

/**
 * Opens the blank test page before the enclosing block's tests and closes browser and server
 * after them; call it inside a `describe`. Without `chromiumPath` the launch fails, and so do the tests.
 */
export function useBrowserPage(): RunInPage {
  let browser: Browser | undefined;
  let page: Page;
  let close: (() => Promise<void>) | undefined;

  beforeAll(async () => {
    const { createServer } = await import('vite');
    const { chromium } = await import('playwright-core');
    const server = await createServer({
      configFile: false,
      root: join(__dirname, '..', '..'),
      logLevel: 'silent',
      server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    });
    await server.listen();
    close = () => server.close();
    const address = server.httpServer?.address();
    const port = typeof address === 'object' && address ? address.port : 0;
    browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ['--no-sandbox'] });
    page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${port}/exchange/testdata/blank.html`);
  }, 60_000);

  afterAll(async () => {
    await browser?.close();
    await close?.();
  });

  return <T>(body: string): Promise<T> => page.evaluate(`(async () => {${body}})()`) as Promise<T>;
}
