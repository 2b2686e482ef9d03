// Start-up failures, the close request that goes to the page first, an orderly stop on SIGTERM,
// and page storage that survives a restart of the program.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { launchApp, runQuarvel } from './harness.mjs';

describe('start-up failures end with exit code 101', () => {
  const cases = [
    { name: 'the web view cannot be created', env: { QUARVEL_TEST_FAIL: 'webview' }, line: /^Fehler beim Starten von Quarvel: \S/ },
    { name: 'the window system is not reachable', env: { DISPLAY: '', QT_QPA_PLATFORM: 'xcb' }, line: /^Fehler beim Starten von Quarvel: \S/m },
    { name: 'the context cannot be built', env: { QUARVEL_TEST_FAIL: 'context' }, line: /^Der Anwendungskontext konnte nicht aufgebaut werden: / },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const run = await runQuarvel({ env: c.env });
      assert.equal(run.code, 101, run.stderr);
      assert.match(run.stderr, c.line);
      assert.equal(run.stdout, '');
    });
  }
});

describe('closing the window', () => {
  test('the close request goes to the page, which may keep the window or let it close', async () => {
    const app = await launchApp();
    try {
      await app.page.evaluate(() => {
        globalThis.closeRequests = 0;
        globalThis.__quarvelShell.appWindow.onCloseRequested((event) => {
          globalThis.closeRequests++;
          if (globalThis.closeRequests === 1) event.preventDefault();
        });
      });
      await app.testCall('requestClose');
      await app.page.waitForFunction(() => globalThis.closeRequests === 1);
      await new Promise((r) => setTimeout(r, 300));
      assert.equal((await app.testCall('windowInfo')).visible, true, 'the first request was declined');

      await app.testCall('requestClose').catch(() => {});
      assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
    } finally {
      await app.dispose();
    }
  });

  test('the placeholder page has nothing unsaved and lets the window close', async () => {
    const app = await launchApp();
    try {
      await app.testCall('requestClose').catch(() => {});
      assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
    } finally {
      await app.dispose();
    }
  });

  test('SIGTERM stops the program even when the page would veto a close', async () => {
    const app = await launchApp();
    try {
      await app.page.evaluate(() => globalThis.__quarvelShell.appWindow.onCloseRequested((e) => e.preventDefault()));
      process.kill(app.pid, 'SIGTERM');
      assert.deepEqual(await app.waitForExit(15000), { code: 0, signal: null });
    } finally {
      await app.dispose();
    }
  });
});

test('local storage and the page database keep a value across a restart', async () => {
  let app = await launchApp();
  try {
    const stamp = `wert-${Date.now()}`;
    await app.page.evaluate(async (value) => {
      localStorage.setItem('pramo.cad.e2eProbe', JSON.stringify(value));
      const db = await new Promise((resolve, reject) => {
        const open = indexedDB.open('quarvel-e2e', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('probe');
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      await new Promise((resolve, reject) => {
        const tx = db.transaction('probe', 'readwrite');
        tx.objectStore('probe').put(value, 'key');
        tx.oncomplete = resolve;
        tx.onerror = () => reject(tx.error);
      });
      db.close();
    }, stamp);
    // Closed the way a user closes it: the page lets the window go, the program ends by itself.
    await app.testCall('requestClose').catch(() => {});
    assert.equal((await app.waitForExit(15000)).code, 0);

    app = await app.restart();
    const read = await app.page.evaluate(async () => {
      const db = await new Promise((resolve, reject) => {
        const open = indexedDB.open('quarvel-e2e', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('probe');
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
      const value = await new Promise((resolve, reject) => {
        const request = db.transaction('probe').objectStore('probe').get('key');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
      db.close();
      return { local: JSON.parse(localStorage.getItem('pramo.cad.e2eProbe')), db: value };
    });
    assert.deepEqual(read, { local: stamp, db: stamp });
  } finally {
    await app.dispose();
  }
});
