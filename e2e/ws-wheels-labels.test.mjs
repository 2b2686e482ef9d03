// The tool wheel's labels in the real window: opened in the middle and near every corner of the views,
// at the usual and at the smallest window size, with each category open, every label is drawn whole,
// inside the window, apart from every other label and not covered by any other part of the wheel.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newDefaultProject, passFirstStart } from './app-helpers.mjs';

let app;
const page = () => app.page;

const sizes = [
  [1440, 900],
  [800, 560],
];

/** Points of the area `r` where a wheel is opened: its four corners (64 px in) and its middle (a
 * little off it, so that the point lies inside one view when four are shown). */
function placesIn(r) {
  const m = 64;
  return [
    ['oben-links', r.left + m, r.top + m],
    ['oben-rechts', r.right - m, r.top + m],
    ['unten-links', r.left + m, r.bottom - m],
    ['unten-rechts', r.right - m, r.bottom - m],
    ['mitte', (r.left + r.right) / 2 + 24, (r.top + r.bottom) / 2 + 24],
  ];
}

/** Waits for the fonts and for the end of every opening animation of the wheel, then lists what is
 * wrong with its labels: cut text, boxes outside the window, labels overlapping each other, and
 * labels that another slot, chip or the hub lies over (probed at points spread over each label). */
function labelFaults() {
  return page().evaluate(async () => {
    await document.fonts.ready;
    const wheel = document.querySelector('.wheel');
    if (!wheel) return ['kein Rad offen'];
    await Promise.all(wheel.getAnimations({ subtree: true }).map((a) => a.finished.catch(() => undefined)));
    const faults = [];
    const labels = [...wheel.querySelectorAll('.wheel-label')];
    const boxes = labels.map((l) => l.getBoundingClientRect());
    const name = (l) => l.textContent.replace(/\u00ad/g, '');
    const owner = (el) => el?.closest('.wheel-slot, .wheel-chip, .wheel-hub, .wheel-half, .wheel-quick, .wheel-set, .wheel-fan') ?? null;
    labels.forEach((l, i) => {
      const r = boxes[i];
      if (l.scrollWidth > l.clientWidth + 1 || l.scrollHeight > l.clientHeight + 1) faults.push(`${name(l)}: Text abgeschnitten`);
      if (r.width < 1 || r.height < 1) faults.push(`${name(l)}: unsichtbar`);
      if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) faults.push(`${name(l)}: außerhalb des Fensters`);
      for (let j = i + 1; j < labels.length; j++) {
        const o = boxes[j];
        const w = Math.min(r.right, o.right) - Math.max(r.left, o.left);
        const h = Math.min(r.bottom, o.bottom) - Math.max(r.top, o.top);
        if (w > 0.5 && h > 0.5) faults.push(`${name(l)} überdeckt ${name(labels[j])}`);
      }
      const own = owner(l);
      const seen = new Set();
      for (const fx of [0.08, 0.3, 0.5, 0.7, 0.92]) {
        for (const fy of [0.15, 0.5, 0.85]) {
          const hit = document.elementFromPoint(r.left + fx * r.width, r.top + fy * r.height);
          const other = owner(hit);
          if (other && other !== own && !seen.has(other)) {
            seen.add(other);
            faults.push(`${name(l)} unter ${other.getAttribute('aria-label') ?? other.className}`);
          }
        }
      }
    });
    // Every slot takes a press at its centre itself.
    for (const slot of wheel.querySelectorAll('.wheel-slot')) {
      const r = slot.getBoundingClientRect();
      const hit = owner(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
      if (hit !== slot) faults.push(`${slot.getAttribute('aria-label').replace(/\u00ad/g, '')}: Mitte unter ${hit?.getAttribute('aria-label') ?? hit?.className ?? 'nichts'}`);
    }
    return faults;
  });
}

async function resize(width, height) {
  await app.testCall('resize', { width, height });
  await page().waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
}

/** Opens the tool wheel at a point with the middle button, then checks it with no category and with
 * each category open in turn. */
async function checkToolWheel(tag, x, y) {
  const found = [];
  // The nearest point where the views' drawing itself lies on top (not a view title or a gap).
  [x, y] = await page().evaluate(([px, py]) => {
    for (let d = 0; d < 80; d += 4) {
      for (const [dx, dy] of [[0, 0], [-d, -d], [d, -d], [-d, d], [d, d], [0, -d], [0, d], [-d, 0], [d, 0]]) {
        if (document.elementFromPoint(px + dx, py + dy)?.classList.contains('vp-canvas')) return [px + dx, py + dy];
      }
    }
    return [px, py];
  }, [x, y]);
  await page().mouse.click(x, y, { button: 'middle' });
  await page().waitForSelector('.wheel[aria-label="Werkzeugrad"]', { state: 'attached' });
  // It opens at the pointer, moved inwards only as far as the window's edges ask (88 px at 0.86).
  const at = await page().$eval('.wheel', (w) => [parseFloat(w.style.left), parseFloat(w.style.top), innerWidth, innerHeight]);
  const keep = 88 * 0.86;
  const want = [Math.min(at[2] - keep, Math.max(keep, x)), Math.min(at[3] - keep, Math.max(keep, y))];
  if (Math.abs(at[0] - want[0]) > 1 || Math.abs(at[1] - want[1]) > 1) found.push(`${tag}: Rad bei ${at[0]},${at[1]} statt ${want}`);
  const open = await page().$('.wheel-cat[aria-expanded="true"]');
  if (open) await open.click();
  await page().waitForSelector('.wheel-cat[aria-expanded="true"]', { state: 'detached' });
  for (const f of await labelFaults()) found.push(`${tag}, zu: ${f}`);
  const cats = await page().$$eval('.wheel-cat', (els) => els.map((e) => e.getAttribute('aria-label')));
  for (const cat of cats) {
    await page().click(`.wheel-cat[aria-label="${cat}"]`);
    await page().waitForSelector(`.wheel-cat[aria-label="${cat}"][aria-expanded="true"]`, { state: 'attached' });
    const faults = await labelFaults();
    for (const f of faults) found.push(`${tag}, ${cat}: ${f}`);
    if (cat === 'Ändern' || faults.length > 0) await app.screenshot(`ws-wheels-labels-${tag}-${cat.replace(/[^A-Za-z0-9]/g, '')}`);
  }
  await page().keyboard.press('Tab');
  await page().waitForSelector('.wheel', { state: 'detached' });
  return found;
}

before(async () => {
  app = await launchApp();
  await passFirstStart(app);
  await newDefaultProject(app);
});
after(async () => {
  await app?.dispose();
});

for (const [width, height] of sizes) {
  test(`tool-wheel labels stay whole, apart and uncovered in the corners and the middle of the views at ${width} x ${height}`, async () => {
    await resize(width, height);
    const views = await page().$eval('.vp', (e) => JSON.parse(JSON.stringify(e.getBoundingClientRect())));
    const found = [];
    for (const [where, x, y] of placesIn(views)) found.push(...(await checkToolWheel(`${width}-${where}`, x, y)));
    assert.deepEqual(found, []);
  });
}
