// Layout rules of the stylesheet in the real window, on a bare workspace frame built from the class
// names the workspace uses: the side panel switch, the narrow-window breakpoint, the touch interface,
// hidden states and the theme switch. Screenshots go to .artefacts/ (stylesheet-*.png).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';

let app;
const base = (fn, arg) =>
  app.page.evaluate(
    ([source, value]) => new Function(`return (${source})`)()(globalThis.__quarvelBase, value),
    [fn.toString(), arg],
  );

before(async () => {
  app = await launchApp();
  await app.page.waitForFunction(() => globalThis.__quarvelBase !== undefined, null, { timeout: 10000 });
  await base((b) => {
    const e = b.makeElement;
    const label = (icon, text) => [b.makeIcon(icon, 18), e('span', { class: 'hide-narrow' }, text)];
    const frame = e(
      'div',
      { class: 'workspace', id: 'ws' },
      e(
        'header',
        { class: 'ws-bar' },
        e('button', { class: 'icon-btn' }, b.makeIcon('home')),
        e('div', { class: 'ws-name' }, e('div', { class: 'ws-title' }, 'Regal', e('span', { class: 'ws-dirty' }, '●')), e('div', { class: 'ws-path' }, '/home/ana/Regal.prcad')),
        e('div', { class: 'ws-spacer' }),
        e('span', { class: 'tb-sep' }),
        e('button', { class: 'btn btn-secondary', id: 'import' }, ...label('import', 'Import')),
        e('button', { class: 'btn btn-primary', id: 'save' }, ...label('save', 'Speichern')),
      ),
      e(
        'div',
        { class: 'ws-body', id: 'body' },
        e('nav', { class: 'tools' }, e('div', { class: 'tools-tabs' }, e('button', { class: 'tools-tab on' }, 'Zeichnen'), e('button', { class: 'tools-tab' }, 'Ändern')),
          e('div', { class: 'tools-list' }, ...['line', 'polyline', 'circle', 'rectangle'].map((i) => e('button', { class: 'tool' }, b.makeIcon(i, 22), e('span', { class: 'tool-label' }, i))))),
        e('div', { class: 'ws-main', id: 'main' },
          e('div', { class: 'vp', id: 'vp' }, e('button', { class: 'vp-title' }, 'Oben ▾'), e('button', { class: 'wheel-fab tools-fab', id: 'fab' }, b.makeIcon('wheel', 26)), e('div', { class: 'm-active', hidden: true }, 'Auswählen')),
          e('div', { class: 'cmdline' }, e('div', { class: 'cmd-main' }, e('div', { class: 'cmd-text' }, e('div', { class: 'cmd-line1' }, e('span', { class: 'cmd-prompt' }, 'Befehl:'))), e('input', { class: 'cmd-input' }))),
          e('footer', { class: 'statusbar', id: 'status' }, e('div', { class: 'snapbar' }, e('button', { class: 'snap-master on' }, 'Fang an')))),
        e('aside', { class: 'ws-panel', id: 'panel' }, e('div', { class: 'panel-title' }, 'Ebenen'), e('div', { class: 'field-error', id: 'err' })),
      ),
    );
    document.getElementById('app').replaceChildren(frame);
  });
});
after(async () => {
  await app?.dispose();
});

const box = (id) => app.page.evaluate((i) => {
  const r = document.getElementById(i).getBoundingClientRect();
  return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
}, id);
const shown = (sel) => app.page.evaluate((s) => { const el = document.querySelector(s); return !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden'; }, sel);

describe('workspace frame', () => {
  test('header 60 px, toolbar 148 px, side panel 300 px; closing the panel gives the views its 300 px', async () => {
    assert.equal((await box('ws')).w, 1440);
    assert.equal((await app.page.evaluate(() => document.querySelector('.ws-bar').getBoundingClientRect().height)), 60);
    assert.equal((await app.page.evaluate(() => document.querySelector('.tools').getBoundingClientRect().width)), 148);
    assert.equal((await box('panel')).w, 300);
    const open = (await box('main')).w;
    await app.screenshot('stylesheet-workspace');
    await app.page.evaluate(() => document.getElementById('body').classList.add('panel-closed'));
    assert.equal((await box('main')).w, open + 300);
    assert.equal(await shown('#panel'), false);
    await app.page.evaluate(() => document.getElementById('body').classList.remove('panel-closed'));
  });

  test('hidden elements and empty error lines take no space', async () => {
    assert.equal(await shown('.m-active'), false);
    assert.equal((await box('err')).h, 0);
  });

  test('at 800 px the side panel moves below the views and the header texts vanish while their icons stay', async () => {
    await app.testCall('resize', { width: 800, height: 900 });
    await app.page.waitForFunction(() => innerWidth === 800);
    const main = await box('main');
    const panel = await box('panel');
    assert.ok(panel.y >= main.y + main.h - 1, 'panel below the views');
    assert.equal(panel.h, 240);
    assert.equal(await shown('#save .hide-narrow'), false);
    assert.equal(await shown('#save svg'), true);
    assert.equal(await shown('.tool-label'), false);
    await app.screenshot('stylesheet-narrow');
    await app.testCall('resize', { width: 1440, height: 900 });
    await app.page.waitForFunction(() => innerWidth === 1440);
  });

  test('the touch interface shows no header, toolbar or status bar, and the floating button stays dark in the light theme', async () => {
    await app.page.evaluate(() => document.getElementById('ws').classList.add('mobile-ui'));
    for (const sel of ['.ws-bar', '.tools', '.statusbar', '.ws-panel']) assert.equal(await shown(sel), false, sel);
    assert.equal((await box('main')).w, 1440);
    const fab = await box('fab');
    assert.deepEqual([fab.w, fab.h], [44, 44]);
    await base((b) => b.applyTheme('light'));
    const colours = await app.page.evaluate(() => ({
      fab: getComputedStyle(document.getElementById('fab')).backgroundColor,
      page: getComputedStyle(document.body).backgroundColor,
    }));
    assert.deepEqual(colours, { fab: 'rgb(18, 19, 21)', page: 'rgb(241, 241, 239)' });
    await app.screenshot('stylesheet-touch-light');
    await base((b) => b.applyTheme('dark'));
    await app.page.evaluate(() => document.getElementById('ws').classList.remove('mobile-ui'));
  });

  test('inside the workspace a toast keeps clear of the view title and the command line', async () => {
    // A title right where the stack would start, so the placement has to move below it.
    await app.page.evaluate(() => {
      document.querySelector('.vp-title').style.cssText = 'left: calc(50% - 80px); width: 160px; top: 8px';
    });
    await base((b) => b.toast('Gespeichert'));
    // The stack is placed on animation frames.
    await app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const overlaps = await app.page.evaluate(() => {
      const t = document.querySelector('.toasts').getBoundingClientRect();
      const hit = (sel) => {
        const r = document.querySelector(sel).getBoundingClientRect();
        return t.left < r.right && t.right > r.left && t.top < r.bottom && t.bottom > r.top;
      };
      const main = document.querySelector('.ws-main').getBoundingClientRect();
      const title = document.querySelector('.vp-title').getBoundingClientRect();
      return { title: hit('.vp-title'), below: t.top >= title.bottom, cmdline: hit('.cmdline'), inside: t.top >= main.top && t.bottom <= main.bottom, top: document.querySelector('.toasts').classList.contains('top') };
    });
    assert.deepEqual(overlaps, { title: false, below: true, cmdline: false, inside: true, top: true });
    await app.screenshot('stylesheet-toast-workspace');
  });
});
