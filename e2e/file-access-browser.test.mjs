// File access in a plain browser (Debian's chromium, headless, driving the page modules through
// Vite's dev server on the loopback address): without the application shell, opening goes through a
// file input, writing becomes a download, and there is no save target.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { chromium } from 'playwright-core';
import { createServer } from 'vite';

const chromiumPath = ['/usr/bin/chromium', '/usr/lib/chromium/chromium'].find((p) => existsSync(p));

let server;
let browser;
let page;
let folder;

before(async () => {
  if (!chromiumPath) return;
  folder = mkdtempSync(join(tmpdir(), 'quarvel-browser-'));
  server = await createServer({
    configFile: false,
    root: new URL('../web', import.meta.url).pathname,
    logLevel: 'silent',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
  });
  await server.listen();
  const { port } = server.httpServer.address();
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: ['--no-sandbox'] });
  const context = await browser.newContext({ acceptDownloads: true });
  page = await context.newPage();
  await page.goto(`http://127.0.0.1:${port}/index.html`);
  await page.waitForFunction(() => document.documentElement.dataset.quarvelReady === '1');
  await page.evaluate(async () => {
    globalThis.__files = await import('/base/file-access.ts');
  });
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe('in a plain browser', { skip: chromiumPath ? false : 'chromium is not installed' }, () => {
  test('is not the application shell', async () => {
    assert.equal(await page.evaluate(async () => (await import('/base/platform.ts')).isAppShell), false);
  });

  test('pickProjectToOpen falls back to a file input for project files', async () => {
    const path = join(folder, 'Regal.prcad');
    writeFileSync(path, Buffer.from([80, 75, 5, 6]));
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.evaluate(() => {
        globalThis.__opened = globalThis.__files.pickProjectToOpen();
      }),
    ]);
    assert.equal(chooser.isMultiple(), false);
    assert.equal(await chooser.element().getAttribute('accept'), '.prcad');
    await chooser.setFiles(path);
    const file = await page.evaluate(async () => {
      const f = await globalThis.__opened;
      return f && { bytes: Array.from(f.bytes), path: f.path, fileName: f.fileName };
    });
    assert.deepEqual(file, { bytes: [80, 75, 5, 6], path: null, fileName: 'Regal.prcad' });
  });

  test('readChosenFile accepts its extensions, and cancelling the chooser gives null', async () => {
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.evaluate(() => {
        globalThis.__image = globalThis.__files.readChosenFile('Bild', ['png', 'jpg', 'jpeg']);
      }),
    ]);
    assert.equal(await chooser.element().getAttribute('accept'), '.png,.jpg,.jpeg');
    await chooser.setFiles([]);
    assert.equal(await page.evaluate(() => globalThis.__image), null);
  });

  test('writeChosenFile downloads at once under the default name and gives that name', async () => {
    const [download, name] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(() => globalThis.__files.writeChosenFile('zeichnung.svg', { name: 'SVG', extension: 'svg' }, '<svg>Maß</svg>')),
    ]);
    assert.equal(name, 'zeichnung.svg');
    assert.equal(download.suggestedFilename(), 'zeichnung.svg');
    const saved = join(folder, 'download.svg');
    await download.saveAs(saved);
    assert.equal(readFileSync(saved, 'utf8'), '<svg>Maß</svg>');
  });

  test('downloadBytes hands over a project ZIP', async () => {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(() => globalThis.__files.downloadBytes('Regal.prcad', new Uint8Array([80, 75, 3, 4]))),
    ]);
    assert.equal(download.suggestedFilename(), 'Regal.prcad');
    const saved = join(folder, 'download.prcad');
    await download.saveAs(saved);
    assert.deepEqual([...readFileSync(saved)], [80, 75, 3, 4]);
  });

  test('pickProjectSaveTarget gives null without asking anything', async () => {
    assert.equal(await page.evaluate(() => globalThis.__files.pickProjectSaveTarget('Regal')), null);
  });
});
