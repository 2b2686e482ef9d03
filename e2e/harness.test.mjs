// The harness itself: stopping and restarting the program must not wait for anything but the
// program, whatever the page holds when it happens.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newProjectWithContext, settledViews, withApp } from './app-helpers.mjs';

// The DevTools client gives a socket that never finishes its closing handshake 30 s before it
// drops it; a stop that takes anywhere near that long waited for the socket, not for the program
// (which ends in well under a second).
const socketCloseTimeoutMs = 30000;

test('close() and restart() with an open project end the program without waiting out the socket', async () => {
  let app = await launchApp();
  try {
    // Right after the workspace opens the socket sometimes still closes; once the views have drawn
    // it never does.
    await newProjectWithContext(app);
    await settledViews(app);
    const firstPid = app.pid;
    let started = Date.now();
    app = await app.restart();
    const restartMs = app.launchedAt - started; // the stop, without the new start-up
    assert.notEqual(app.pid, firstPid);
    assert.throws(() => process.kill(firstPid, 0), { code: 'ESRCH' });
    assert.equal(await app.page.evaluate(() => document.documentElement.dataset.quarvelReady), '1');

    await newProjectWithContext(app);
    assert.ok(await withApp(app, (a) => a.doc !== null && a.doc !== undefined));
    await settledViews(app);
    const pid = app.pid;
    started = Date.now();
    await app.close();
    const closeMs = Date.now() - started;
    assert.throws(() => process.kill(pid, 0), { code: 'ESRCH' });
    assert.ok(restartMs < socketCloseTimeoutMs / 2 && closeMs < socketCloseTimeoutMs / 2, `restart ${restartMs} ms, close ${closeMs} ms`);
  } finally {
    await app.dispose();
  }
});
