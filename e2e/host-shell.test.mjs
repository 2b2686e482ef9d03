// The real window: size and title, the embedded table, command routing, grants, events, dialogs
// and raw-body saves, all through the page's shell interface.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { hasCommand, launchApp, xdotool } from './harness.mjs';

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app?.dispose();
});

describe('window main', () => {
  test('is titled Quarvel, 1440 x 900 inside, and cannot be made smaller than 800 x 560', async () => {
    assert.equal(await app.page.title(), 'Quarvel');
    const info = await app.testCall('windowInfo');
    assert.equal(info.title, 'Quarvel');
    assert.deepEqual(await app.page.evaluate(() => [innerWidth, innerHeight]), [1440, 900]);
    if (hasCommand('xdotool')) {
      const ids = (await xdotool('search', '--name', '^Quarvel$')).split('\n').filter(Boolean);
      assert.ok(ids.length >= 1, 'an X window named Quarvel exists');
    }
    await app.screenshot('window-main');

    await app.testCall('resize', { width: 500, height: 300 });
    await app.page.waitForFunction(() => innerWidth === 800 && innerHeight === 560);
    await app.testCall('resize', { width: 1440, height: 900 });
    await app.page.waitForFunction(() => innerWidth === 1440 && innerHeight === 900);
  });

  test('composites the page in software when GL is a software rasteriser, and WebGL still draws', async () => {
    const gl = await app.page.evaluate(() => {
      const canvas = document.createElement('canvas');
      const context = canvas.getContext('webgl2');
      if (!context) return null;
      const info = context.getExtension('WEBGL_debug_renderer_info');
      context.clearColor(0.2, 0.4, 0.6, 1);
      context.clear(context.COLOR_BUFFER_BIT);
      const pixel = new Uint8Array(4);
      context.readPixels(0, 0, 1, 1, context.RGBA, context.UNSIGNED_BYTE, pixel);
      return { renderer: info ? context.getParameter(info.UNMASKED_RENDERER_WEBGL) : '', pixel: [...pixel] };
    });
    assert.ok(gl, 'WebGL 2 is available');
    assert.deepEqual(gl.pixel, [51, 102, 153, 255]);
    // The web engine lists its switches on standard error in test runs.
    const software = /llvmpipe|softpipe|swrast|software rasterizer|swiftshader/i.test(gl.renderer);
    assert.equal(/^\s*\*\s+disable-gpu-compositing\s*$/m.test(app.stderr()), software, `renderer ${gl.renderer}`);
  });

  test('paints #0a0a0a behind the page', async () => {
    const colour = await app.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(colour, 'rgb(10, 10, 10)');
  });
});

describe('embedded files', () => {
  test('exact keys are served with their media type, other keys are not found', async () => {
    const results = await app.page.evaluate(async () => {
      const get = (url) =>
        new Promise((resolve) => {
          const xhr = new XMLHttpRequest();
          xhr.open('GET', url);
          xhr.onload = () => resolve({ ok: true, type: xhr.getResponseHeader('content-type'), text: xhr.responseText });
          xhr.onerror = () => resolve({ ok: false });
          xhr.send();
        });
      const script = document.querySelector('script[type=module]').getAttribute('src');
      return {
        index: await get('/index.html'),
        upper: await get('/INDEX.HTML'),
        unknown: await get('/assets/nicht-da.js'),
        script: await get(script),
      };
    });
    assert.equal(results.index.ok, true);
    assert.match(results.index.type, /^text\/html/);
    assert.match(results.index.text, /<div id="app"><\/div>/);
    assert.equal(results.upper.ok, false);
    assert.equal(results.unknown.ok, false);
    assert.equal(results.script.ok, true);
    assert.match(results.script.type, /^text\/javascript/);
  });

  test('fetch of the app’s own URLs works through the shim', async () => {
    const text = await app.page.evaluate(() => fetch('/index.html').then((r) => r.text()));
    assert.match(text, /<title>Quarvel<\/title>/);
    const failed = await app.page.evaluate(() =>
      fetch('/fehlt.txt').then(
        () => 'resolved',
        (e) => e.name,
      ),
    );
    assert.equal(failed, 'TypeError');
  });
});

describe('host commands', () => {
  test('unknown names and names in the wrong case are refused', async () => {
    for (const name of ['open_file', 'Save_File', 'SYNC_STOP']) {
      const message = await app.shell((s, n) => s.invoke(n, {}).then(() => 'resolved', (e) => e.message), name);
      assert.equal(message, `Unbekannter Befehl: „${name}“`);
    }
  });

  test('save_file with JSON arguments is answered "Ungültige Daten"', async () => {
    const target = join(app.home, 'json.prcad');
    const message = await app.shell(
      (s, path) => s.invoke('save_file', { data: 'x' }, { headers: { path: encodeURIComponent(path) } }).then(() => 'resolved', (e) => e.message),
      target,
    );
    assert.equal(message, 'Ungültige Daten');
    assert.equal(existsSync(target), false);
  });

  test('sync_discover without timeoutMs fails before any work', async () => {
    const message = await app.shell((s) => s.invoke('sync_discover', {}).then(() => 'resolved', (e) => e.message));
    assert.equal(message, 'Fehlendes Argument „timeoutMs“ für sync_discover');
  });

  test('a raw body reaches save_file byte for byte', async () => {
    const target = join(app.home, 'Regal äöü+1.prcad');
    const result = await app.shell(async (s, path) => {
      const body = new Uint8Array(256 * 4);
      for (let i = 0; i < body.length; i++) body[i] = i & 0xff;
      try {
        return { value: await s.invoke('save_file', {}, { body, headers: { path: encodeURIComponent(path) } }) };
      } catch (e) {
        return { error: e.message };
      }
    }, target);
    assert.deepEqual(result, { value: null });
    const bytes = readFileSync(target);
    assert.equal(bytes.length, 1024);
    assert.ok(bytes.every((b, i) => b === (i & 0xff)));
  });
});

describe('platform services under the grants', () => {
  test('fs calls into the web view’s own data and fs remove are refused without reaching the service', async () => {
    const folders = await app.testCall('folders');
    const inside = join(folders.webStorage, 'Local Storage');
    const answers = await app.shell(
      async (s, path) => ({
        exists: await s.callService('fs', 'exists', { path }).then((v) => v, (e) => e.message),
        read: await s.callService('fs', 'read_file', { path: path + '/leveldb/CURRENT' }).then((v) => v, (e) => e.message),
        folder: await s.callService('fs', 'read_dir', { path: path + '/..' }).then((v) => v, (e) => e.message),
        remove: await s.callService('fs', 'remove', { path }).then((v) => v, (e) => e.message),
        shell: await s.callService('shell', 'open', { path }).then((v) => v, (e) => e.message),
      }),
      inside,
    );
    assert.match(answers.exists, /^Zugriff verweigert: /);
    assert.match(answers.read, /^Zugriff verweigert: /);
    assert.match(answers.folder, /^Zugriff verweigert: /);
    assert.equal(answers.remove, 'Nicht erlaubt: fs.remove');
    assert.equal(answers.shell, 'Nicht erlaubt: shell.open');
    assert.ok(existsSync(folders.webStorage), 'the web view data is still there');
  });

  test('fs reads, writes and tests files elsewhere', async () => {
    const path = join(app.home, 'zeichnung.bin');
    writeFileSync(path, Buffer.from([0, 1, 2, 250, 255]));
    const answers = await app.shell(
      async (s, p) => ({
        exists: await s.fs.exists(p),
        missing: await s.fs.exists(p + '.fehlt'),
        bytes: Array.from(await s.fs.readFile(p)),
        stat: await s.fs.stat(p),
        written: await s.fs.writeFile(p + '.kopie', new Uint8Array([7, 8, 9])),
      }),
      path,
    );
    assert.equal(answers.exists, true);
    assert.equal(answers.missing, false);
    assert.deepEqual(answers.bytes, [0, 1, 2, 250, 255]);
    assert.equal(answers.stat.isFile, true);
    assert.equal(answers.stat.size, 5);
    assert.deepEqual([...readFileSync(path + '.kopie')], [7, 8, 9]);
  });

  test('the open and save dialogs answer the preset paths in test runs', async () => {
    await app.testCall('dialogAnswers', { open: '/tmp/Regal.prcad', save: null });
    const answers = await app.shell(async (s) => ({
      open: await s.dialog.open({ multiple: false, directory: false, filters: [{ name: 'Quarvel-Projekt', extensions: ['prcad'] }] }),
      save: await s.dialog.save({ defaultPath: 'Regal.prcad' }),
    }));
    assert.deepEqual(answers, { open: '/tmp/Regal.prcad', save: null });
    const log = await app.testCall('dialogLog');
    assert.deepEqual(log.at(-2).options.filters, [{ name: 'Quarvel-Projekt', extensions: ['prcad'] }]);
    assert.equal(log.at(-1).options.defaultPath, 'Regal.prcad');
  });

  test('host events reach listeners until they unlisten', async () => {
    const received = await app.shell(async (s) => {
      const arrival = (list, id) =>
        new Promise((resolve, reject) => {
          const started = Date.now();
          const poll = () => (list.some((p) => p.id === id) ? resolve() : Date.now() - started > 30000 ? reject(new Error(`Ereignis ${id} kam nicht an`)) : setTimeout(poll, 20));
          poll();
        });
      const seen = [];
      const unlisten = s.listen('sync-message', (payload) => seen.push(payload));
      await s.testCall('emit', { event: 'sync-message', payload: { id: 1, ip: '127.0.0.1', size: 3, header: '{}' } });
      await arrival(seen, 1);
      unlisten();
      await s.testCall('emit', { event: 'sync-message', payload: { id: 2 } });
      // Events arrive in the order they were sent: once a later one has reached a new listener,
      // the one sent after the unlisten would have reached the old one too.
      const later = [];
      const stop = s.listen('sync-message', (payload) => later.push(payload));
      await s.testCall('emit', { event: 'sync-message', payload: { id: 3 } });
      await arrival(later, 3);
      stop();
      return seen;
    });
    assert.deepEqual(received, [{ id: 1, ip: '127.0.0.1', size: 3, header: '{}' }]);
  });
});
