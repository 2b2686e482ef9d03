// Fuzzes the photo import in the real window: the web engine decodes pictures, so they can only be
// fuzzed there. Seeds are a PNG and a JPEG drawn by the page, a PNG that claims 100,000 × 100,000
// pixels, both cut in half, and an SVG named .png; mutations flip, set, cut and repeat bytes. Each
// input goes through the workspace's import as a user's file would. A finding is an import that
// says nothing within 15 s, a message in the engine's words instead of German, or a pause of the
// window's event loop over 1 s. Prints libFuzzer-style totals like bench/fuzz.
//   FUZZ_SECONDS=600 node bench/fuzz-photos.mjs
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp } from '../e2e/harness.mjs';
import { newProjectWithContext, toastsSeen } from '../e2e/app-helpers.mjs';

const seconds = Number(process.env.FUZZ_SECONDS ?? 60);
const findingsDir = process.env.FUZZ_FINDINGS ?? join('build', 'fuzz', 'findings', 'photos');

const app = await launchApp({ timeoutMs: 60_000 });
let status = 0;
try {
  await newProjectWithContext(app);
  await toastsSeen(app);
  const report = await app.page.evaluate(async (seconds) => {
    const canvas = document.createElement('canvas');
    canvas.width = 64;
    canvas.height = 48;
    const g = canvas.getContext('2d');
    g.fillStyle = '#c33';
    g.fillRect(0, 0, 64, 48);
    g.fillStyle = '#3c3';
    g.fillRect(10, 10, 20, 20);
    const drawn = async (type) => new Uint8Array(await (await new Promise((r) => canvas.toBlob(r, type, 0.8))).arrayBuffer());
    const png = await drawn('image/png');
    const jpg = await drawn('image/jpeg');
    const huge = png.slice();
    new DataView(huge.buffer).setUint32(16, 100_000);
    new DataView(huge.buffer).setUint32(20, 100_000);
    const svg = new TextEncoder().encode('<svg xmlns="http://www.w3.org/2000/svg" width="100000" height="100000"><rect width="10" height="10"/></svg>');
    const seeds = [
      [png, 'bild.png'],
      [jpg, 'bild.jpg'],
      [huge, 'gross.png'],
      [png.slice(0, png.length >> 1), 'halb.png'],
      [jpg.slice(0, jpg.length >> 1), 'halb.jpg'],
      [svg, 'zeichnung.png'],
    ];
    let seed = Date.now() >>> 0;
    const rand = (n) => {
      seed = (seed * 1664525 + 1013904223) >>> 0;
      return seed % n;
    };
    const mutate = (bytes) => {
      const out = Array.from(bytes);
      for (let k = 1 + rand(4); k > 0; k--) {
        const at = rand(Math.max(1, out.length));
        switch (rand(5)) {
          case 0:
            out[at] ^= 1 << rand(8);
            break;
          case 1:
            out[at] = [0, 0xff, 0x7f, 0x80][rand(4)];
            break;
          case 2:
            out.length = Math.max(1, at);
            break;
          case 3:
            out.splice(at, 0, ...out.slice(at, at + 1 + rand(64)));
            break;
          default:
            out.splice(at, 1 + rand(16));
        }
      }
      return new Uint8Array(out);
    };
    const engineWords = /undefined|null|TypeError|RangeError|Cannot|Failed|failed to|is not|Error:/;
    const seen = globalThis.__toastsSeen;
    const { doc } = globalThis.__ws;
    const findings = [];
    let executions = 0;
    let longestPause = 0;
    let last = performance.now();
    const timer = setInterval(() => {
      const now = performance.now();
      longestPause = Math.max(longestPause, now - last);
      last = now;
    }, 20);
    const end = performance.now() + seconds * 1000;
    while (performance.now() < end && findings.length < 10) {
      const [base, name] = seeds[rand(seeds.length)];
      const bytes = executions < seeds.length ? seeds[executions][0] : mutate(base);
      const fileName = executions < seeds.length ? seeds[executions][1] : name;
      const before = seen.length;
      const pauseBefore = longestPause;
      longestPause = 0;
      const t0 = performance.now();
      globalThis.__quarvelApp.app.workspace.importFile({ bytes, path: null, fileName });
      while (seen.length === before && performance.now() - t0 < 15_000) await new Promise((r) => setTimeout(r, 5));
      const text = seen.length > before ? seen[seen.length - 1].text : null;
      const kind = text === null ? 'hang' : engineWords.test(text) ? 'engine-text' : longestPause > 1000 ? 'pause' : null;
      if (kind) findings.push({ kind, text, pause: Math.round(longestPause), fileName, bytes: Array.from(bytes) });
      longestPause = Math.max(pauseBefore, longestPause);
      if (text && text.startsWith('Foto auf')) doc.undo();
      executions++;
    }
    clearInterval(timer);
    return { executions, findings, longestPause };
  }, seconds);
  mkdirSync(findingsDir, { recursive: true });
  report.findings.forEach((f, i) => {
    console.log(`  ${f.kind}: ${f.fileName} ${f.text ?? ''} (${f.pause} ms)`);
    writeFileSync(join(findingsDir, `photo-${f.kind}-${i}-${f.fileName}`), Uint8Array.from(f.bytes));
  });
  console.log(`photos: ${report.executions} executions in ${seconds} s, ${report.findings.length} findings, longest pause ${Math.round(report.longestPause)} ms`);
  console.log(`stat::number_of_executed_units: ${report.executions}`);
  console.log(`stat::average_exec_per_sec: ${Math.round(report.executions / seconds)}`);
  if (report.findings.length > 0) status = 1;
} finally {
  await app.dispose();
}
process.exit(status);
