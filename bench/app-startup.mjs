// Benchmark of the application's start, run on demand (node bench/app-startup.mjs):
//   - from spawning quarvel to the start screen being built (under the splash) and to it taking
//     input (the splash gone), against the page's first script in the same runs;
//   - from pressing "Erstellen" in the wizard to the first rendered frame of the workspace,
//     against opening the wizard (Ctrl+N to the dialog shown) in the same runs.
// Each figure is the median of five starts with a fresh profile, the notice accepted beforehand.
// Uses the e2e harness; QUARVEL_BIN selects the build (default build/main).
import { launchApp } from '../e2e/harness.mjs';

const runs = 5;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v) => `${v.toFixed(0)} ms`;
const ratio = (v, base) => `${(v / base).toFixed(2)}x`;

const firstScript = [];
const built = [];
const interactive = [];
const wizardOpen = [];
const firstFrame = [];

for (let i = 0; i < runs; i++) {
  const app = await launchApp();
  try {
    const page = app.page;
    await page.waitForFunction(() => document.querySelector('.start') !== null);
    const started = await page.evaluate(() => globalThis.__quarvelStartedAt);
    const builtAt = Number(await page.getAttribute('.start', 'data-built-at'));
    await page.waitForFunction(() => document.querySelector('.splash') === null, null, { timeout: 30000 });
    const interactiveAt = Date.now();
    firstScript.push(started - app.launchedAt);
    built.push(builtAt - app.launchedAt);
    interactive.push(interactiveAt - app.launchedAt);

    await page.waitForSelector('.welcome-overlay');
    await page.click('.welcome-overlay .btn-primary');
    await page.waitForSelector('.welcome-overlay', { state: 'detached' });
    const t0 = await page.evaluate(() => performance.now());
    await page.keyboard.press('Control+n');
    await page.waitForSelector('.wizard');
    wizardOpen.push((await page.evaluate(() => performance.now())) - t0);
    await page.click('.wizard >> text=Weiter');
    const clickedAt = await page.evaluate(() => new Promise((resolve) => {
      const button = [...document.querySelectorAll('.wizard button')].find((b) => b.textContent === 'Erstellen');
      const at = performance.now();
      button.click();
      resolve(at);
    }));
    await page.waitForFunction(() => document.querySelector('.workspace')?.dataset.firstFrameAt, null, { timeout: 20000 });
    const frameAt = Number(await page.getAttribute('.workspace', 'data-first-frame-at'));
    firstFrame.push(frameAt - clickedAt);
  } finally {
    await app.dispose();
  }
}

const base = median(firstScript);
console.log(`page's first script after spawn      ${ms(base)} (baseline)`);
console.log(`start screen built after spawn       ${ms(median(built))}  ${ratio(median(built), base)}`);
console.log(`start screen takes input (no splash) ${ms(median(interactive))}  ${ratio(median(interactive), base)}`);
const wiz = median(wizardOpen);
console.log(`Ctrl+N to the wizard shown           ${ms(wiz)} (baseline)`);
console.log(`"Erstellen" to the first frame       ${ms(median(firstFrame))}  ${ratio(median(firstFrame), wiz)}`);
