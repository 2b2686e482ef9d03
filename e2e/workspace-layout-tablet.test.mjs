// The touch interface as a person meets it, in the real window at 1280 × 800 and 800 × 1280: no
// control lies under another, the tool wheel's palette name reads whole and clear of the hub, and
// nothing speaks of mouse buttons. Screenshots: .artefacts/workspace-layout-tablet-<w>x<h>-*.png.
// A portrait window of 1280 px needs a screen taller than the harness's default.
process.env.QUARVEL_TEST_SCREEN ??= '1920x1280x24';
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
const { launchApp } = await import('./harness.mjs');
const { newDefaultProject, sleep, switchToTouchInterface } = await import('./app-helpers.mjs');
const { boxesOf, layoutFaults, overlap } = await import('./layout-checks.mjs');

let app;
const page = () => app.page;

before(async () => {
  app = await launchApp();
  await switchToTouchInterface(app);
  await page().evaluate(() => {
    globalThis.__quarvelApp.addWorkspacePiece({
      name: 'test context',
      build: (ctx) => {
        globalThis.__ws = ctx;
        return {};
      },
    });
  });
  await newDefaultProject(app);
  assert.ok(await page().$('.workspace.mobile-ui'));
});
after(async () => {
  await app?.dispose();
});

for (const [width, height] of [
  [1280, 800],
  [800, 1280],
]) {
  describe(`tablet at ${width} × ${height}`, () => {
    const shot = (name) => app.screenshot(`workspace-layout-tablet-${width}x${height}-${name}`);

    before(async () => {
      await app.testCall('resize', { width, height });
      await page().waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
      await page().evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await sleep(300);
    });

    test('no control lies under another, and no hint over the command bar', async () => {
      const faults = await layoutFaults(page(), '.workspace button, .workspace input, .workspace select', { inWindow: true });
      const bar = await boxesOf(page(), '.cmdline');
      for (const hint of await boxesOf(page(), '.coords, .m-coords')) if (bar.some((b) => overlap(b, hint))) faults.push('Hinweis über der Befehlszeile');
      await shot('workspace');
      assert.deepEqual(faults, []);
    });

    test('the tool wheel in colour mode shows the palette name whole, clear of the hub', async () => {
      await page().click('.tools-fab');
      await page().waitForSelector('.wheel', { state: 'attached' });
      await page().click('.wheel-half.bottom');
      await page().waitForSelector('.wheel-fan .pfan');
      const faults = await page().evaluate(async () => {
        await Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined)));
        const out = [];
        const name = document.querySelector('.wheel-chip-text');
        if (!name) return ['kein Palettenname'];
        if (name.scrollWidth > name.clientWidth + 1) out.push(`${name.textContent}: Text abgeschnitten`);
        const chip = name.closest('.wheel-chip');
        const r = name.getBoundingClientRect();
        for (const fx of [0.04, 0.25, 0.5, 0.75, 0.96]) {
          for (const fy of [0.25, 0.75]) {
            const hit = document.elementFromPoint(r.left + fx * r.width, r.top + fy * r.height);
            if (!chip.contains(hit)) out.push(`${name.textContent} unter ${hit?.closest('[aria-label]')?.getAttribute('aria-label') ?? hit?.className}`);
          }
        }
        if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) out.push(`${name.textContent}: außerhalb des Fensters`);
        return [...new Set(out)];
      });
      await shot('wheel-colours');
      await page().keyboard.press('Escape');
      await page().keyboard.press('Escape');
      assert.deepEqual(faults, []);
    });

    test('the sketching prompt speaks of pen and finger', async () => {
      await page().evaluate(() => void globalThis.__ws.engine.run('sketch'));
      await page().waitForFunction(() => globalThis.__ws.engine.pending?.type === 'stroke');
      const said = await page().evaluate(() => document.querySelector('.cmdline')?.textContent ?? '');
      await shot('sketch');
      await page().evaluate(() => globalThis.__ws.engine.escape());
      assert.doesNotMatch(said, /Maus/);
      assert.match(said, /Stift oder Finger/);
    });
  });
}
