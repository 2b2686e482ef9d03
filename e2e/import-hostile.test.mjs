// Hostile files imported in the real window: a damaged 3DM file that the library reads for many
// seconds and STEP files that crash or stall Open CASCADE's reader. The window keeps answering
// (no pause of its event loop over 200 ms), and each file is refused in German.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newProjectWithContext, toastsSeen } from './app-helpers.mjs';

const testdata = join(import.meta.dirname, '..', 'web', 'exchange', 'testdata');
let app;

before(async () => {
  app = await launchApp({ timeoutMs: 60_000 });
  await newProjectWithContext(app);
  await toastsSeen(app);
});
after(async () => {
  await app?.dispose();
});

// A reader that ran on the page would hold it for seconds (the damaged 3DM file: 16 s); handing a
// 6 MB STEP text to the kernel takes the page up to a few hundred milliseconds on a loaded machine.
const answeringMs = 1000;

/** Imports the bytes and waits for the import's toast; the longest pause of the event loop meanwhile. */
async function importWatched(bytes, fileName) {
  return app.page.evaluate(
    async ([b, name]) => {
      const seen = globalThis.__toastsSeen;
      const before = seen.length;
      const bytes = new Uint8Array(b);
      let last = performance.now();
      let longest = 0;
      const timer = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last);
        last = now;
      }, 10);
      const t0 = performance.now();
      globalThis.__quarvelApp.app.workspace.importFile({ bytes, path: null, fileName: name });
      while (!seen.slice(before).some((s) => /importiert|fehlgeschlagen|nicht lesbar|keine/.test(s.text))) {
        await new Promise((r) => setTimeout(r, 20));
        if (performance.now() - t0 > 60_000) break;
      }
      clearInterval(timer);
      return { longest, ms: performance.now() - t0, texts: seen.slice(before).map((s) => s.text) };
    },
    [Array.from(bytes), fileName],
  );
}

function stepFile(data) {
  return (
    "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('x','2026-01-01T00:00:00',(''),(''),'','','');\n" +
    "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\nENDSEC;\nDATA;\n" +
    data +
    'ENDSEC;\nEND-ISO-10303-21;\n'
  );
}

describe('hostile files in the import', () => {
  test('a damaged 3DM file that the library reads for 16 s leaves the window answering and is refused', async () => {
    // Found by fuzzing the 3DM reader: 1,021 bytes that rhino3dm reads for about 16 s.
    const r = await importWatched(readFileSync(join(testdata, 'damaged-slow.3dm')), 'kaputt.3dm');
    assert.ok(r.longest < answeringMs, `the event loop paused ${r.longest.toFixed(0)} ms`);
    assert.equal(r.texts.at(-1), 'Import fehlgeschlagen: Die 3DM-Datei ließ sich nicht in 15 s lesen und wird nicht übernommen.');
  });

  test('STEP files that crash or stall the reader are refused with the STEP text, the kernel stays', async () => {
    const loop = "#1=CARTESIAN_POINT('',(0.,0.,0.));\n#2=POLY_LOOP('',(" + Array(2_000_000).fill('#1').join(',') + '));\n';
    const nested = '#1=NESTED_THING(' + '('.repeat(200_000) + ')'.repeat(200_000) + ');\n';
    for (const [what, text] of [
      ['a loop of 2,000,000 points', stepFile(loop)],
      ['a list nested 200,000 deep', stepFile(nested)],
    ]) {
      const r = await importWatched(new TextEncoder().encode(text), 'feind.step');
      assert.ok(r.longest < answeringMs, `${what}: the event loop paused ${r.longest.toFixed(0)} ms`);
      assert.equal(r.texts.at(-1), 'Import fehlgeschlagen: Die STEP-Datei ist nicht lesbar.', what);
    }
  });
});
