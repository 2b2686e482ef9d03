// First start as a person meets it: the splash (its fallback card here, the video is not shipped),
// the notice that holds back every global key until it is accepted, the start screen, and a second
// start without the notice.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { launchApp } from './harness.mjs';
import { sleep, waitForHandle, waitForSplashEnd } from './app-helpers.mjs';

test('first start: splash, notice blocking keys, start screen; a second start shows no notice', async () => {
  // Connected before the page has loaded: the splash lasts a fixed time from the page's start, which
  // a connection made after the ready marker can miss on a busy machine.
  let app = await launchApp({ ready: false });
  try {
    const page = app.page;
    await page.waitForSelector('.splash', { timeout: 30000 });
    await page.waitForSelector('.splash-fallback, .splash-video', { timeout: 30000 });
    await app.screenshot('app-start-1-splash');
    await waitForHandle(app);
    await waitForSplashEnd(app);

    await page.waitForSelector('.welcome-overlay');
    assert.equal(await page.textContent('.welcome h2'), 'Willkommen bei Quarvel (Beta)');
    const lead = await page.$$eval('.notice-short strong', (els) => els.map((e) => e.textContent));
    assert.deepEqual(lead, ['Kostenlos und Open Source.', 'Beta-Version.', 'Keine Daten.', 'Ohne Gewähr.']);
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Los geht’s');
    // Ctrl+N from the focused button and from the page behind: neither opens the wizard.
    await page.keyboard.press('Control+n');
    await page.evaluate(() => document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'n', ctrlKey: true, bubbles: true })));
    await sleep(400);
    assert.equal(await page.$('.wizard'), null, 'no global key works before the notice is accepted');
    await app.screenshot('app-start-2-notice');

    await page.click('.welcome-overlay >> text=Los geht’s');
    await page.waitForSelector('.welcome-overlay', { state: 'detached' });
    const start = await page.textContent('.start');
    for (const text of ['Skizzieren. Konstruieren. Fräsen.', 'Noch keine Projekte.', 'Noch keine Sicherungen.']) {
      assert.ok(start.includes(text), text);
    }
    const foot = await page.textContent('.start-foot');
    assert.match(foot, /Version 0\.17\.2 Beta/);
    assert.match(foot, /Desktop/);
    assert.equal(await page.title(), 'Quarvel');
    await app.screenshot('app-start-3-start-screen');

    // After the notice the keys work: Ctrl+N opens the wizard, Escape closes it.
    await page.keyboard.press('Control+n');
    await page.waitForSelector('.wizard');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.wizard', { state: 'detached' });

    // Loading the page again in the same session skips the splash.
    await page.reload();
    await page.waitForSelector('.start');
    await sleep(300);
    assert.equal(await page.$('.splash'), null, 'no splash on a reload');

    app = await app.restart();
    await waitForHandle(app);
    await waitForSplashEnd(app);
    await sleep(500);
    assert.equal(await app.page.$('.welcome-overlay'), null, 'the accepted notice does not come again');
    await app.page.waitForSelector('.start');
    await app.screenshot('app-start-4-second-start');
  } finally {
    await app.dispose();
  }
});

test('a start asks for no file that is not embedded and logs no error', async () => {
  const app = await launchApp();
  try {
    const page = app.page;
    const errors = [];
    const asked = [];
    page.on('console', (m) => {
      if (m.type() === 'error') errors.push(m.text());
    });
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('requestfailed', (r) => errors.push(`${r.url()}: ${r.failure()?.errorText}`));
    page.on('request', (r) => asked.push(new URL(r.url()).pathname));
    // The whole start again, splash included, now that every message is heard.
    const url = new URL(page.url());
    url.searchParams.set('splash', '1');
    await page.goto(url.toString());
    await page.waitForSelector('.splash-fallback', { timeout: 30000 });
    assert.equal(await page.$('.splash-video'), null, 'the build has no video, so none is shown');
    await waitForSplashEnd(app);
    await page.waitForSelector('.welcome-overlay, .start');
    await sleep(1000);
    assert.deepEqual(asked.filter((p) => p.startsWith('/splash/')), []);
    assert.deepEqual(errors, []);
  } finally {
    await app.dispose();
  }
});
