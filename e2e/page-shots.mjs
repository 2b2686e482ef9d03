// Pictures a page fixture draws in both engines: the real window of quarvel (its Chromium engine
// under Xvfb) where quarvel is built, and Debian's chromium (headless, software WebGL) where it is
// installed, both loading the page modules from Vite's dev server on the loopback address.
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, quarvelBinary } from './harness.mjs';
import { chromiumPath, launchChromium, servePageModules } from './page-server.mjs';

/**
 * Opens the page in each engine and gives what `shoot(page, prefix)` returns there: `inWindow`
 * (prefix "window-") and `plain` (prefix ""), undefined for an engine that is not there. The window,
 * the browser and the server are stopped before it returns, also when a shot fails.
 */
export async function shootInBothEngines(shoot) {
  const server = await servePageModules();
  const fixture = `${server.origin}/web/index.html`;
  let browser;
  try {
    let inWindow;
    if (existsSync(quarvelBinary)) {
      const app = await launchApp();
      try {
        await app.page.goto(fixture);
        inWindow = await shoot(app.page, 'window-');
      } finally {
        await app.dispose();
      }
    }
    if (!chromiumPath) return { inWindow, plain: undefined };
    browser = await launchChromium({ webgl: true });
    const page = await browser.newPage();
    await page.goto(fixture);
    return { inWindow, plain: await shoot(page, '') };
  } finally {
    await browser?.close();
    await server.close();
  }
}

/** Writes a picture given as a PNG data URL to `dir`/`name`.png, for looking at after the run. */
export function keepPicture(dir, name, dataUrl) {
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${name}.png`), Buffer.from(dataUrl.split(',')[1], 'base64'));
}
