// The checks of the wheels' labels and buttons in the real window, shared by the files that open
// the wheels on the desktop and on the touch interface (each file starts its own program, so they
// run side by side). Every check uses the program given to useApp.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newDefaultProject, switchToTouchInterface } from './app-helpers.mjs';

let app;
const page = () => app.page;

/** The program the checks drive from now on. */
export function useApp(a) {
  app = a;
}

export const sizes = [
  [1440, 900],
  [800, 560],
];

/** Points of the area `r` where the tool wheel is opened with the middle button: its four corners
 * (64 px in) and its middle (a little off it, so that the point lies inside one view when four are
 * shown). */
export function placesInViews(r) {
  const m = 64;
  return [
    ['oben-links', r.left + m, r.top + m],
    ['oben-rechts', r.right - m, r.top + m],
    ['unten-links', r.left + m, r.bottom - m],
    ['unten-rechts', r.right - m, r.bottom - m],
    ['mitte', (r.left + r.right) / 2 + 24, (r.top + r.bottom) / 2 + 24],
  ];
}

/** The window's very corners and its middle, where a floating button is dragged to. */
export function placesInWindow(width, height) {
  return [
    ['oben-links', 0, 0],
    ['oben-rechts', width - 1, 0],
    ['unten-links', 0, height - 1],
    ['unten-rechts', width - 1, height - 1],
    ['mitte', width / 2, height / 2],
  ];
}

/** Waits for the fonts and for the end of every opening animation of the wheel, then lists what is
 * wrong with it. Labels (of slots, of the quick buttons and the tool wheel's hub sectors): cut text,
 * text outside its own round button (or the hub's ring), boxes outside the window, labels overlapping
 * each other, and labels that another slot, chip or the hub lies over (probed at points spread over
 * each line of text). Buttons: outside the window, or a press at the centre reaching something else. */
function wheelFaults() {
  return page().evaluate(async () => {
    await document.fonts.ready;
    const wheel = document.querySelector('.wheel');
    if (!wheel) return ['kein Rad offen'];
    await Promise.all(wheel.getAnimations({ subtree: true }).map((a) => a.finished.catch(() => undefined)));
    const faults = [];
    const clean = (s) => (s ?? '').replace(/\u00ad/g, '');
    const buttons = '.wheel-slot, .wheel-chip, .wheel-half, .wheel-quick';
    const owner = (el) => el?.closest(`${buttons}, .wheel-fan, .wheel-hub`) ?? null;
    const nameOf = (el) => (el ? clean(el.getAttribute('aria-label') ?? el.getAttribute('class')) : 'nichts');
    const hub = wheel.querySelector('.wheel-hub');
    const hubBox = hub.getBoundingClientRect();
    // The hub's drawing box is 168 wheel pixels wide; its ring of sectors reaches from 43 to 82.
    const hubScale = hubBox.width / 168;
    const labels = [...wheel.querySelectorAll('.wheel-label, .wheel-sector-text > *')];
    const name = (l) => {
      const own = owner(l);
      return own === hub ? `Nabe ${clean(l.textContent)}` : own.matches('.wheel-quick') ? `${nameOf(own)} (${clean(l.textContent)})` : clean(l.textContent);
    };
    // The lines of a label as drawn: one box per line of text.
    const linesOf = (l) => {
      const range = document.createRange();
      range.selectNodeContents(l);
      return [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5);
    };
    const lines = labels.map(linesOf);
    const boxes = labels.map((l) => l.getBoundingClientRect());
    const corners = (r) => [
      [r.left, r.top],
      [r.right, r.top],
      [r.left, r.bottom],
      [r.right, r.bottom],
    ];
    labels.forEach((l, i) => {
      const r = boxes[i];
      const own = owner(l);
      if (l instanceof HTMLElement && (l.scrollWidth > l.clientWidth + 1 || l.scrollHeight > l.clientHeight + 1)) faults.push(`${name(l)}: Text abgeschnitten`);
      if (lines[i].length === 0) faults.push(`${name(l)}: unsichtbar`);
      if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight) faults.push(`${name(l)}: außerhalb des Fensters`);
      // Inside its own round button (within its border), or, for the hub's texts and quick buttons,
      // inside the hub's ring of sectors.
      const ob = own.getBoundingClientRect();
      const inRing = own === hub || own.matches('.wheel-quick');
      const [cx, cy, rMax, rMin] =
        inRing
          ? [hubBox.left + hubBox.width / 2, hubBox.top + hubBox.height / 2, 82 * hubScale, 43 * hubScale]
          : [ob.left + ob.width / 2, ob.top + ob.height / 2, ob.width / 2 - 1, 0];
      const out = lines[i].some((line) => corners(line).some(([x, y]) => Math.hypot(x - cx, y - cy) > rMax + 0.5 || Math.hypot(x - cx, y - cy) < rMin - 0.5));
      if (out) faults.push(`${name(l)}: ragt aus ${inRing ? 'dem Nabenring' : 'seinem Knopf'}`);
      for (let j = i + 1; j < labels.length; j++) {
        for (const a of lines[i]) {
          const hit = lines[j].some((b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5);
          if (hit) {
            faults.push(`${name(l)} überdeckt ${name(labels[j])}`);
            break;
          }
        }
      }
      const seen = new Set();
      for (const line of lines[i]) {
        for (const fx of [0.05, 0.3, 0.5, 0.7, 0.95]) {
          for (const fy of [0.2, 0.5, 0.8]) {
            const other = owner(document.elementFromPoint(line.left + fx * line.width, line.top + fy * line.height));
            if (other && other !== own && !seen.has(other)) {
              seen.add(other);
              faults.push(`${name(l)} unter ${nameOf(other)}`);
            }
          }
        }
      }
    });
    for (const button of wheel.querySelectorAll(buttons)) {
      const r = button.getBoundingClientRect();
      if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) faults.push(`${nameOf(button)}: Knopf außerhalb des Fensters`);
      const hit = owner(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
      if (hit !== button) faults.push(`${nameOf(button)}: Mitte unter ${nameOf(hit)}`);
    }
    return faults;
  });
}

export async function resize(width, height) {
  await app.testCall('resize', { width, height });
  await page().waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
  // The views and the floating buttons follow the new size in the frames after it.
  await page().evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** The wheel's centre as drawn and what it should be: the point, moved inwards only as far as the
 * window's edges ask (88 px at the scale of 0.86 that both wheels have at these sizes). */
async function centreFault(tag, x, y) {
  const at = await page().$eval('.wheel', (w) => [parseFloat(w.style.left), parseFloat(w.style.top), innerWidth, innerHeight]);
  const keep = 88 * 0.86;
  const want = [Math.min(at[2] - keep, Math.max(keep, x)), Math.min(at[3] - keep, Math.max(keep, y))];
  return Math.abs(at[0] - want[0]) > 1 || Math.abs(at[1] - want[1]) > 1 ? [`${tag}: Rad bei ${at[0]},${at[1]} statt ${want}`] : [];
}

/** Checks the open wheel closed and with each category open that opens in place (a category with an
 * action of its own, or a disabled one, has no items to show); photographs the closed wheel, the
 * category `shot` and every state with a fault. */
async function checkCategories(tag, shot) {
  const found = [];
  const open = await page().$('.wheel-cat[aria-expanded="true"]');
  if (open) await open.click();
  await page().waitForSelector('.wheel-cat[aria-expanded="true"]', { state: 'detached' });
  const closed = await wheelFaults();
  for (const f of closed) found.push(`${tag}, zu: ${f}`);
  await app.screenshot(`ws-wheels-labels-${tag}`);
  const cats = await page().$$eval('.wheel-cat[aria-expanded]:not(:disabled)', (els) => els.map((e) => e.getAttribute('aria-label')));
  for (const cat of cats) {
    await page().click(`.wheel-cat[aria-label="${cat}"]`);
    await page().waitForSelector(`.wheel-cat[aria-label="${cat}"][aria-expanded="true"]`, { state: 'attached' });
    const faults = await wheelFaults();
    for (const f of faults) found.push(`${tag}, ${cat.replace(/\u00ad/g, '')}: ${f}`);
    if (cat === shot || faults.length > 0) await app.screenshot(`ws-wheels-labels-${tag}-${cat.replace(/[^A-Za-z0-9]/g, '')}`);
  }
  return found;
}

/** The nearest point where the views' drawing itself lies on top (not a view title or a gap). */
function canvasPointNear(x, y) {
  return page().evaluate(([px, py]) => {
    for (let d = 0; d < 80; d += 4) {
      for (const [dx, dy] of [[0, 0], [-d, -d], [d, -d], [-d, d], [d, d], [0, -d], [0, d], [-d, 0], [d, 0]]) {
        if (document.elementFromPoint(px + dx, py + dy)?.classList.contains('vp-canvas')) return [px + dx, py + dy];
      }
    }
    return [px, py];
  }, [x, y]);
}

/** Opens the tool wheel at a point of the views with the middle button and checks it. */
export async function checkToolWheelAt(tag, x, y) {
  [x, y] = await canvasPointNear(x, y);
  await page().mouse.click(x, y, { button: 'middle' });
  await page().waitForSelector('.wheel[aria-label="Werkzeugrad"]', { state: 'attached' });
  const found = await centreFault(tag, x, y);
  found.push(...(await checkCategories(tag, 'Ändern')));
  await page().keyboard.press('Tab');
  await page().waitForSelector('.wheel', { state: 'detached' });
  return found;
}

const centreOf = (selector) =>
  page().$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });

/** Drags a floating button with the mouse so that its centre goes to the point (as far as the views
 * let it) and returns where it stands. A button already there is left alone: a press without a move
 * would be a tap. */
async function dragFab(selector, x, y) {
  const [fx, fy] = await centreOf(selector);
  if (Math.hypot(x - fx, y - fy) < 10) return [fx, fy];
  await page().mouse.move(fx, fy);
  await page().mouse.down();
  await page().mouse.move(x, y, { steps: 6 });
  await page().mouse.up();
  return centreOf(selector);
}

/** On the touch interface: drags the wheel's floating button to the place, taps it, and checks the
 * wheel that opens; the button's centre must reach the window's corner (the views fill the window). */
export async function checkWheelFromFab(tag, fab, wheelName, shot, x, y, width, height) {
  // The other floating buttons stay where they are but out of the way: one dragged onto another
  // would lie under it.
  await page().$$eval('.wheel-fab', (els, keep) => els.forEach((e) => (e.style.visibility = e.matches(keep) ? '' : 'hidden')), fab);
  const home = await centreOf(fab);
  const [fx, fy] = await dragFab(fab, x, y);
  const found = [];
  // A 44 px button whose centre is dragged to a window corner stops 22 px from both edges, unless a
  // control lies there (the view title in the top left corner): then it stands next to it, clear of
  // every control, for a control over it would take its presses.
  const reach = [Math.min(width - 22, Math.max(22, x)), Math.min(height - 22, Math.max(22, y))];
  if (Math.abs(fx - reach[0]) > 2 || Math.abs(fy - reach[1]) > 2) {
    const covered = await page().evaluate(
      ([sel, boxes]) => {
        const controls = [...document.querySelectorAll('.cmdline, .m-tabs, .m-active, .vp-title, .wheel-fab')]
          .filter((e) => !e.matches(sel) && getComputedStyle(e).visibility !== 'hidden')
          .map((e) => e.getBoundingClientRect())
          .filter((r) => r.width > 0 && r.height > 0);
        return boxes.map(([cx, cy]) => controls.some((r) => cx + 22 > r.left && cx - 22 < r.right && cy + 22 > r.top && cy - 22 < r.bottom));
      },
      [fab, [reach, [fx, fy]]],
    );
    if (!covered[0] || covered[1]) found.push(`${tag}: Knopf bei ${Math.round(fx)},${Math.round(fy)} statt ${reach}`);
  }
  await page().mouse.click(fx, fy);
  await page().waitForSelector(`.wheel[aria-label="${wheelName}"]`, { state: 'attached' });
  found.push(...(await centreFault(tag, fx, fy)));
  found.push(...(await checkCategories(tag, shot)));
  await page().keyboard.press('Escape');
  await page().keyboard.press('Escape');
  await page().keyboard.press('Escape');
  await page().waitForSelector('.wheel', { state: 'detached' });
  await dragFab(fab, home[0], home[1]);
  await page().$$eval('.wheel-fab', (els) => els.forEach((e) => (e.style.visibility = '')));
  return found;
}

/** Starts the program on the touch interface with a new project open, and checks it from now on. */
async function launchOnTouchInterface() {
  useApp(await launchApp());
  await switchToTouchInterface(app);
  await newDefaultProject(app);
  return app;
}

/** A file's checks on the touch interface: its own program, and one case per size with the wheel of
 * this kind opened from its floating button dragged into the window's corners and middle. */
export function touchWheelFile([kind, fab, wheelName, shot]) {
  describe('touch interface', () => {
    before(async () => {
      await launchOnTouchInterface();
    });
    after(async () => {
      await app?.dispose();
    });

    for (const [width, height] of sizes) {
      test(`${kind === 'system' ? 'system' : 'tool'}-wheel labels and buttons opened in the window's corners and middle at ${width} x ${height}`, async () => {
        await resize(width, height);
        const found = [];
        for (const [where, x, y] of placesInWindow(width, height)) {
          found.push(...(await checkWheelFromFab(`${kind}-${width}-${where}`, fab, wheelName, shot, x, y, width, height)));
        }
        assert.deepEqual(found, []);
      });
    }
  });
}
