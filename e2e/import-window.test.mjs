// Importing DXF files in the real window: the reading runs in a worker, so the page keeps
// answering, and a long read says how far it has come; the worker decodes old releases by their
// code page like the reader tests do. After the read, the import is taken in over several tasks,
// counted here by the page's turns and the work of its step (the times are bench/import-window.mjs's).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newProjectWithContext, waitForToast } from './app-helpers.mjs';

const testdata = join(import.meta.dirname, '..', 'web', 'exchange', 'testdata');
let app;

before(async () => {
  app = await launchApp({ timeoutMs: 60_000 });
  await newProjectWithContext(app);
  // Counts the import workers the page starts.
  await app.page.evaluate(() => {
    const Original = globalThis.Worker;
    globalThis.__importWorkers = 0;
    globalThis.Worker = class extends Original {
      constructor(url, options) {
        super(url, options);
        if (!String(url).includes('import-reader-worker')) return;
        globalThis.__importWorkers++;
        // When the worker said it has read the whole file.
        this.addEventListener('message', (event) => {
          if (event.data?.type === 'done') globalThis.__readDone = performance.now();
        });
      }
    };
  });
});
after(async () => {
  await app?.dispose();
});

describe('DXF import in the window', () => {
  test('a release 12 file in code page 1252 comes in with its umlauts and Greek names, read by the worker', async () => {
    // Padded after its end past the size from which files are read in the worker.
    const fixture = readFileSync(join(testdata, 'ezdxf-r12-ansi1252.dxf'));
    const padding = Buffer.from('999\r\nPolster\r\n'.repeat(80_000));
    const bytes = Array.from(Buffer.concat([fixture, padding]));
    await app.page.evaluate((b) => {
      globalThis.__quarvelApp.app.workspace.importFile({ bytes: new Uint8Array(b), path: null, fileName: 'alt.dxf' });
    }, bytes);
    await waitForToast(app, /^2 Objekte importiert/);
    const result = await app.page.evaluate(() => ({
      layers: globalThis.__ws.doc.state.layers.map((l) => l.name),
      workers: globalThis.__importWorkers,
    }));
    assert.ok(result.layers.includes('Wände') && result.layers.includes('ΛΑΓΕΡ'), result.layers.join(', '));
    assert.equal(result.workers, 1);
  });

  test('the page answers while a large file is read, and a read past a second shows its progress', async () => {
    const r = await app.page.evaluate(async () => {
      const n = 150_000;
      const out = ['0', 'SECTION', '2', 'ENTITIES'];
      for (let i = 0; i < n; i++) out.push('0', 'LINE', '8', 'Gross', '10', String(i % 1000), '20', String(i % 700), '11', String((i % 1000) + 5), '21', '3');
      out.push('0', 'ENDSEC', '0', 'EOF');
      const bytes = new TextEncoder().encode(out.join('\n') + '\n');
      const { doc } = globalThis.__ws;
      const seen = globalThis.__toastsSeen;
      const before = seen.length;
      const ticks = [];
      const timer = setInterval(() => ticks.push(performance.now()), 20);
      globalThis.__readDone = -1;
      const t0 = performance.now();
      globalThis.__quarvelApp.app.workspace.importFile({ bytes, path: null, fileName: 'gross.dxf' });
      while (!seen.slice(before).some((s) => /importiert|fehlgeschlagen/.test(s.text))) await new Promise((r) => setTimeout(r, 10));
      clearInterval(timer);
      // The read ends with the worker's last message (the records are made after it).
      const readDone = globalThis.__readDone;
      const readMs = readDone - t0;
      const ticksInRead = ticks.filter((t) => t < readDone).length;
      const texts = seen.slice(before).map((s) => s.text);
      doc.undo();
      return { readMs, ticksInRead, texts };
    });
    // At one tick per 20 ms, a page that ran the read itself would have ticked once or not at all.
    assert.ok(r.ticksInRead >= Math.min(10, r.readMs / 40), `${r.ticksInRead} ticks in ${r.readMs.toFixed(0)} ms`);
    assert.match(r.texts.at(-1), /^150000 Objekte importiert/);
    if (r.readMs > 1500) assert.ok(r.texts.some((t) => /^gross\.dxf wird gelesen … \d+ %$/.test(t)), r.texts.join(' | '));
  });

  test('after the read the page gets its turns, the step leaves lines to idle time and shows the panel once, and the views frame every curve', async () => {
    const r = await app.page.evaluate(async () => {
      const n = 150_000;
      const out = ['0', 'SECTION', '2', 'ENTITIES'];
      for (let i = 0; i < n; i++) out.push('0', 'LINE', '8', `L${i % 3}`, '10', String(i % 1000), '20', String(i % 700), '11', String((i % 1000) + 5), '21', '3');
      // The last one far off: its line is among those built last.
      out.push('0', 'LINE', '8', 'L0', '10', '50000', '20', '0', '11', '50010', '21', '0');
      out.push('0', 'ENDSEC', '0', 'EOF');
      const bytes = new TextEncoder().encode(out.join('\n') + '\n');
      const { doc, drawingScene, viewport } = globalThis.__ws;
      const seen = globalThis.__toastsSeen;
      const before = seen.length;
      // The page's turns: a chain of timers, each noting when it ran.
      const turns = [];
      let turning = true;
      const turn = () => {
        turns.push(performance.now());
        if (turning) setTimeout(turn, 0);
      };
      setTimeout(turn, 0);
      // The layers panel's renders: each replaces its list.
      let renders = 0;
      const panelList = document.querySelector('.layers-panel .layers');
      const observer = new MutationObserver((records) => (renders += records.filter((m) => m.target === panelList).length));
      if (panelList) observer.observe(panelList, { childList: true });
      let step = null;
      const transact = doc.transact;
      doc.transact = function (...args) {
        const result = transact.apply(this, args);
        step ??= { at: performance.now(), pending: drawingScene.buildsPending };
        return result;
      };
      globalThis.__readDone = -1;
      globalThis.__quarvelApp.app.workspace.importFile({ bytes, path: null, fileName: 'gross2.dxf' });
      while (!seen.slice(before).some((s) => /importiert|fehlgeschlagen/.test(s.text))) await new Promise((r) => setTimeout(r, 10));
      await new Promise((r) => setTimeout(r, 0));
      turning = false;
      observer.disconnect();
      delete doc.transact;
      const readDone = globalThis.__readDone;
      const box = viewport.contentBox();
      const result = {
        text: seen.at(-1).text,
        panelFound: panelList !== null,
        renders,
        turnsBeforeStep: turns.filter((t) => t > readDone && step && t < step.at).length,
        readDone,
        pending: step?.pending ?? null,
        built: drawingScene.items.size,
        frame: [box.min.x, box.max.x],
      };
      doc.undo();
      return result;
    });
    assert.match(r.text, /^150001 Objekte importiert/);
    assert.ok(r.readDone > 0, 'the worker read the file');
    // The records are made in parts with the page's turn between them; before, the step followed the read at once.
    assert.ok(r.turnsBeforeStep >= 2, `${r.turnsBeforeStep} turns between the read and the step`);
    // The step built a part of the lines and left the others to idle time.
    assert.equal(r.pending, true);
    // One render for the step's dozen events (three layers made, the current one given back, the curves, the selection).
    assert.ok(r.panelFound);
    assert.ok(r.renders <= 2, `${r.renders} renders of the layers panel`);
    // Zoom to extents framed the far line whether or not its item was built.
    assert.ok(r.frame[0] <= 0 && r.frame[1] >= 50_010, `views framed ${r.frame.join(' … ')}`);
  });
});
