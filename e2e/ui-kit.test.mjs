// The UI kit in the real window: a choice dialog, a modal frame with form fields, a popup menu and
// toasts, each drawn with the stylesheet in the dark and the light theme. Screenshots of every state
// go to .artefacts/ (ui-kit-*.png).
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, test } from 'node:test';
import { join } from 'node:path';
import { artefactsDir, launchApp } from './harness.mjs';

let app;
/** page.evaluate with the page foundation's test handle as the first argument. */
const base = (fn, arg) =>
  app.page.evaluate(
    ([source, value]) => new Function(`return (${source})`)()(globalThis.__quarvelBase, value),
    [fn.toString(), arg],
  );
/** Waits until what was just opened has finished entering: its transitions and animations are done. */
const settle = () =>
  app.page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const finite = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.all(finite.map((a) => a.finished.catch(() => {})));
  });
/** Waits until no overlay is left (a closed one fades out before it is removed). */
const overlaysGone = () => app.page.waitForFunction(() => document.querySelector('.overlay') === null, null, { timeout: 30000 });

before(async () => {
  app = await launchApp();
  await app.page.waitForFunction(() => globalThis.__quarvelBase !== undefined, null, { timeout: 10000 });
  // The application's first-start notice follows the splash; accepted first, it covers no dialog of the kit.
  await app.page.waitForSelector('.welcome-overlay', { timeout: 20000 });
  await app.page.click('.welcome-overlay .btn-primary');
  await app.page.waitForSelector('.welcome-overlay', { state: 'detached' });
});
after(async () => {
  await app?.dispose();
});
// A failed case must not leave its dialog over the next one.
afterEach(async () => {
  await app.page.evaluate(() => document.querySelectorAll('.overlay, .menu').forEach((e) => e.remove()));
});

const themes = {
  dark: { raised: 'rgb(18, 19, 21)', accent: 'rgb(255, 255, 255)', text: 'rgb(244, 244, 244)' },
  light: { raised: 'rgb(255, 255, 255)', accent: 'rgb(23, 24, 27)', text: 'rgb(23, 24, 27)' },
};

for (const [theme, colours] of Object.entries(themes)) {
  describe(`${theme} theme`, () => {
    before(async () => {
      await base((b, t) => b.applyTheme(t), theme);
    });

    test('a choice dialog sits over a dimmed page, focuses its primary button and answers Escape with cancelValue', async () => {
      await base((b) => {
        globalThis.__choice = b.choiceDialog({
          title: 'Änderungen speichern?',
          text: '„Regal“ hat ungespeicherte Änderungen.\nOhne Speichern gehen sie verloren.',
          buttons: [
            { value: 'discard', label: 'Verwerfen', kind: 'danger' },
            { value: 'cancel', label: 'Abbrechen' },
            { value: 'save', label: 'Speichern', kind: 'primary' },
          ],
          cancelValue: 'cancel',
        });
      });
      await settle();
      const look = await app.page.evaluate(() => {
        const style = (sel) => getComputedStyle(document.querySelector(sel));
        return {
          overlay: [style('.overlay').position, style('.overlay').zIndex, style('.overlay').backgroundColor],
          dialog: style('.dialog').backgroundColor,
          text: style('.dialog h2').color,
          primary: style('.btn-primary').backgroundColor,
          focused: document.activeElement.textContent,
          lines: document.querySelector('.dialog-text').getClientRects().length > 0 && style('.dialog-text').whiteSpace,
        };
      });
      assert.deepEqual(look.overlay, ['fixed', '500', 'rgba(0, 0, 0, 0.62)']);
      assert.equal(look.dialog, colours.raised);
      assert.equal(look.text, colours.text);
      assert.equal(look.primary, colours.accent);
      assert.equal(look.focused, 'Speichern');
      assert.equal(look.lines, 'pre-line');
      await app.screenshot(`ui-kit-choice-${theme}`);
      await app.page.keyboard.press('Escape');
      assert.equal(await app.page.evaluate(() => globalThis.__choice), 'cancel');
      await overlaysGone();
    });

    test('a modal frame with form fields validates typed numbers and closes with its close button', async () => {
      await base((b) => {
        globalThis.__closed = 0;
        const modal = b.openModal('Werkzeug bearbeiten', { onClose: () => globalThis.__closed++ });
        globalThis.__changes = [];
        modal.body.append(
          b.formSection(
            'Schneide',
            b.textField('Name', 'Schaftfräser 6 mm', () => {}),
            b.selectField('Typ', 'flat', [
              { v: 'flat', label: 'Schaftfräser' },
              { v: 'ball', label: 'Kugelfräser' },
            ], () => {}),
            b.numberField({ label: 'Durchmesser', value: 0, min: 1, max: 40, unit: 'mm', hint: 'Schneidendurchmesser', onChange: (v) => globalThis.__changes.push(v) }),
            b.numberField({ label: 'Zustellung', value: 1.5, unit: 'mm', warn: true, action: { label: 'Auto', onClick: () => 2 }, onChange: () => {} }),
            b.segmentedField('Richtung', 'gleich', [
              { v: 'gleich', label: 'Gleichlauf' },
              { v: 'gegen', label: 'Gegenlauf' },
            ], () => {}),
            b.checkboxField('Kühlung', true, () => {}),
          ),
        );
        modal.foot.append(
          b.makeElement('button', { class: 'btn btn-secondary', onClick: () => modal.close() }, 'Abbrechen'),
          b.makeElement('button', { class: 'btn btn-primary' }, 'Übernehmen'),
        );
      });
      await settle();
      const diameter = app.page.locator('.field', { hasText: 'Durchmesser' }).locator('input');
      assert.equal(await diameter.inputValue(), '');
      await diameter.fill('0,5');
      await diameter.press('Enter');
      assert.equal(await app.page.locator('.field', { hasText: 'Durchmesser' }).locator('.field-error').textContent(), 'mindestens 1');
      await app.screenshot(`ui-kit-modal-${theme}`);
      await diameter.fill('6,35');
      await diameter.press('Enter');
      assert.deepEqual(await app.page.evaluate(() => globalThis.__changes), [6.35]);
      const errorShown = await app.page.evaluate(() => getComputedStyle(document.querySelectorAll('.field-error')[0]).display);
      assert.equal(errorShown, 'none');
      await app.page.locator('.modal-head button[aria-label="Schließen"]').click();
      assert.equal(await app.page.evaluate(() => globalThis.__closed), 1);
      assert.equal(await app.page.locator('.overlay').count(), 0);
    });

    test('a popup menu opens at its anchor and a press outside closes it without reaching the page', async () => {
      await base((b) => {
        const anchor = b.makeElement('button', { class: 'btn btn-secondary', id: 'anchor', style: 'position:fixed;left:40px;top:40px' }, 'Ansicht ▾');
        const below = b.makeElement('button', { class: 'btn btn-secondary', id: 'below', style: 'position:fixed;left:600px;top:400px', onClick: () => (globalThis.__belowClicked = true) }, 'Darunter');
        document.body.append(anchor, below);
        b.popupMenu(anchor, [
          { title: 'Darstellung', items: [{ label: 'Schattiert', checked: true, hint: 'S', onSelect() {} }, { label: 'Drahtmodell', checked: false, onSelect() {} }] },
          { items: [{ label: 'Alles zeigen', onSelect() {} }] },
        ]);
      });
      await settle();
      const menu = await app.page.locator('.menu').boundingBox();
      assert.equal(Math.round(menu.x), 40);
      assert.ok(menu.width >= 220);
      await app.screenshot(`ui-kit-menu-${theme}`);
      await app.page.mouse.click(650, 420);
      assert.equal(await app.page.locator('.menu').count(), 0);
      assert.equal(await app.page.evaluate(() => globalThis.__belowClicked ?? false), false);
      await app.page.evaluate(() => document.querySelectorAll('#anchor, #below').forEach((e) => e.remove()));
    });

    test('toasts stack at the bottom centre and an error toast looks different', async () => {
      // Shown, settled and measured in one go inside the page: the info toast leaves after a few
      // seconds, which a busy machine may spend between separate calls.
      const look = await base(async (b) => {
        b.toast('Gespeichert');
        b.toast('Das hat nicht geklappt: Zugriff verweigert', 'error');
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const finite = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
        await Promise.all(finite.map((a) => a.finished.catch(() => {})));
        const stack = document.querySelector('.toasts').getBoundingClientRect();
        const [info, error] = [...document.querySelectorAll('.toast')].map((t) => getComputedStyle(t));
        return {
          bottomGap: Math.round(innerHeight - stack.bottom),
          centre: Math.round(stack.left + stack.width / 2 - innerWidth / 2),
          zIndex: getComputedStyle(document.querySelector('.toasts')).zIndex,
          differ: info.backgroundColor !== error.backgroundColor,
        };
      });
      assert.deepEqual(look, { bottomGap: 24, centre: 0, zIndex: '900', differ: true });
      await app.screenshot(`ui-kit-toast-${theme}`);
      // The error toast stays 6 s; the limit only catches one that never goes.
      await app.page.waitForFunction(() => document.querySelectorAll('.toast').length === 0, null, { timeout: 30000 });
    });
  });
}

describe('line icons', () => {
  test('all 170 draw something inside the 24 x 24 grid', async () => {
    const report = await base(async (b) => {
      const sheet = b.makeElement('div', { id: 'icon-sheet', style: 'position:fixed;inset:0;z-index:2000;display:grid;grid-template-columns:repeat(17,1fr);gap:6px;padding:16px;background:var(--bg);color:var(--text);font-size:9px;overflow:auto' });
      const bad = [];
      for (const name of b.iconNames) {
        const icon = b.makeIcon(name, 32);
        sheet.append(b.makeElement('div', { style: 'display:flex;flex-direction:column;align-items:center;gap:2px' }, icon, name));
      }
      document.body.append(sheet);
      // Text is measured in the font it is finally drawn in: laying the sheet out starts the loads.
      sheet.getBoundingClientRect();
      await document.fonts.ready;
      const unquoted = (family) => family.replace(/^["']|["']$/g, '');
      const labelFonts = [...document.fonts].filter((f) => unquoted(f.family) === 'Quarvel Icon Label').map((f) => f.status);
      const within = (box) => box.x >= -1 && box.y >= -1 && box.x + box.width <= 25 && box.y + box.height <= 25;
      for (const svg of sheet.querySelectorAll('svg')) {
        const box = svg.getBBox();
        const name = svg.nextSibling.textContent;
        if (box.width * box.height === 0 && !(box.width > 0 || box.height > 0)) bad.push(`${name}: leer`);
        else if (!within(box)) bad.push(`${name}: ${JSON.stringify([box.x, box.y, box.width, box.height])}`);
        // The letters stay inside in every font the page could fall back to.
        for (const text of svg.querySelectorAll('text')) {
          for (const family of ['sans-serif', 'serif', 'monospace', 'DejaVu Sans', 'Liberation Sans', getComputedStyle(document.body).fontFamily]) {
            const probe = text.cloneNode(true);
            probe.setAttribute('font-family', family);
            svg.append(probe);
            const t = probe.getBBox();
            probe.remove();
            if (!within(t) || t.x + t.width > 24) bad.push(`${name} in ${family}: ${JSON.stringify([t.x, t.y, t.width, t.height])}`);
          }
        }
      }
      return { count: b.iconNames.length, bad, labelFonts };
    });
    await app.screenshot('ui-kit-icons');
    // The lettered icons enlarged, to see their labels sit inside the drawing.
    await base(async (b) => {
      const row = b.makeElement('div', { id: 'icon-labels', style: 'position:fixed;left:0;top:0;z-index:2001;display:flex;gap:24px;padding:24px;background:var(--bg);color:var(--text)' });
      for (const name of b.iconNames) {
        const icon = b.makeIcon(name, 144);
        if (icon.querySelector('text')) row.append(b.makeElement('div', { style: 'outline:1px dashed var(--line-strong)' }, icon));
      }
      document.body.append(row);
      await document.fonts.ready;
    });
    await app.page.locator('#icon-labels').screenshot({ path: join(artefactsDir, 'ui-kit-icon-labels.png') });
    await app.page.evaluate(() => ['icon-sheet', 'icon-labels'].forEach((id) => document.getElementById(id).remove()));
    assert.deepEqual(report.labelFonts, ['loaded'], 'the bundled label font is declared once and loaded');
    assert.equal(report.count, 170);
    assert.deepEqual(report.bad, []);
  });
});
