// Stress of the real window's GL path under Xvfb (software GL): several programs side by side, each
// with bodies in its four views drawing continuously and writing into a texture and a buffer every
// frame, while the window is resized in quick succession, views change kind and display mode and
// one view is maximised and restored. Counts the programs that end by themselves (a crash in the
// GL driver or the web engine) and prints crashes per 100 resize cycles, with the kernel's
// segfault lines of the crashed programs when it may read them.
//
//   node bench/gpu-stress.mjs [programs] [cycles per program] [KEY=VALUE ...]
//
// KEY=VALUE pairs are passed to every program's environment, e.g.
// `QTWEBENGINE_CHROMIUM_FLAGS=--ignore-gpu-blocklist --disable-gpu-compositing`; QUARVEL_BIN runs
// another build (the harness's variable), so two builds can be compared in runs of the same length
// started at the same time. GPU_STRESS_MAPS (texture and buffer writes per frame, default 20) and
// GPU_STRESS_RENDERS (times the views are drawn per frame, default 1) set the page's load.
// A crashed program is started again and its cycles go on until every program has run its share.
// With `ulimit -c unlimited` before the run, a crashed program leaves its core in
// `.artefacts/gpu-stress/<test process>-<n>/core`, for
// `gdb -batch -ex 'thread apply all bt' build/main/src/shell/quarvel <core>`.
//
// Rare by nature: the driver fault it provokes came about once in 1,500 to 4,000 resize cycles of
// four programs here, so comparisons need thousands of cycles on each side.
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { addDomeBodies } from './dome-bodies.mjs';

// Resource writes per drawn frame (uploads the driver must check against every context's work).
const mapsPerFrame = Number(process.env.GPU_STRESS_MAPS ?? 20);
// Times the four views are drawn per animation frame, each handed to the rasteriser at once.
const rendersPerFrame = Number(process.env.GPU_STRESS_RENDERS ?? 1);
const here = dirname(fileURLToPath(import.meta.url));
const coreRoot = resolve(here, '../.artefacts/gpu-stress');

async function runAll(programs, cycles, extra) {
  const started = Date.now();
  const results = await Promise.all(
    Array.from({ length: programs }, (_, i) => {
      // One test process per program, as the test runner runs its files: each with its own
      // display server and its own event loop.
      const child = spawn(process.execPath, [fileURLToPath(import.meta.url), '--one', String(cycles), JSON.stringify(extra)], {
        stdio: ['ignore', 'pipe', 'inherit'],
      });
      let out = '';
      let result = { cycles: 0, crashes: [], error: 'no result' };
      child.stdout.on('data', (c) => {
        out += c;
        const lines = out.split('\n');
        out = lines.pop();
        for (const line of lines) {
          if (line.startsWith('#')) console.log(`[${i}] ${line.slice(1)}`);
          else if (line.startsWith('{')) result = JSON.parse(line);
        }
      });
      return new Promise((r) => child.once('exit', () => r(result)));
    }),
  );
  const done = results.reduce((s, r) => s + r.cycles, 0);
  const crashes = results.flatMap((r) => r.crashes);
  const seconds = (Date.now() - started) / 1000;
  console.log(`settings: ${Object.keys(extra).length ? JSON.stringify(extra) : 'as the program chooses'}`);
  console.log(`programs ${programs}, resize cycles ${done}, crashes ${crashes.length}, ` + `per 100 cycles ${((100 * crashes.length) / Math.max(1, done)).toFixed(2)}, ${seconds.toFixed(0)} s`);
  for (const c of crashes) console.log(`  pid ${c.pid}: ${c.signal ?? `exit ${c.code}`} after ${c.cycle} cycles${c.dmesg ? `\n    ${c.dmesg}` : ''}`);
  for (const r of results) if (r.error) console.log(`  error: ${r.error}`);
}

function segfaultLines(pid) {
  const r = spawnSync('dmesg', [], { encoding: 'utf8' });
  if (r.status !== 0) return '';
  return r.stdout
    .split('\n')
    .filter((l) => l.includes(`[${pid}]`) || new RegExp(`\\[${pid}\\]:`).test(l))
    .join('\n    ');
}

async function runOne(cycles, extra) {
  const { launchApp } = await import('../e2e/harness.mjs');
  const { newProjectWithContext } = await import('../e2e/app-helpers.mjs');
  const crashes = [];
  let done = 0;
  let error = null;
  while (done < cycles && crashes.length < 20) {
    let app;
    let ended = null;
    const cores = join(coreRoot, `${process.pid}-${crashes.length}`);
    mkdirSync(cores, { recursive: true });
    const prevCwd = process.cwd();
    try {
      // The program leaves a core (if allowed) in its working folder.
      process.chdir(cores);
      app = await launchApp({ env: extra, timeoutMs: 60000 });
      process.chdir(prevCwd);
      const exit = app.waitForExit(1e9).then((e) => (ended = e));
      const step = (promise) =>
        Promise.race([
          promise,
          exit.then(() => {
            throw new Error('ended');
          }),
        ]);
      await step(setUp(app, newProjectWithContext));
      while (done < cycles) {
        await step(cycle(app, done));
        done++;
        if (done % 100 === 0) console.log(`#${done} cycles`);
      }
      await app.dispose();
    } catch (e) {
      process.chdir(prevCwd);
      // A page that went away is often seen before the program's exit: give the exit a moment.
      if (!ended && app) await Promise.race([app.waitForExit(5000).catch(() => {}), new Promise((r) => setTimeout(r, 5000))]);
      if (ended && (ended.signal || ended.code !== 0)) {
        const crash = { pid: app.pid, cycle: done, signal: ended.signal, code: ended.code, dmesg: segfaultLines(app.pid) };
        crashes.push(crash);
        console.log(`#crash: pid ${app.pid} ${ended.signal ?? ended.code} at cycle ${done} ${crash.dmesg}`);
        await app.dispose().catch(() => {});
      } else {
        error = String(e?.message ?? e).slice(0, 2000);
        await app?.dispose().catch(() => {});
        break;
      }
    }
  }
  console.log(JSON.stringify({ cycles: done, crashes, error }));
  process.exit(0);
}

async function setUp(app, newProjectWithContext) {
  await newProjectWithContext(app);
  // Eight domed bodies of 7,200 triangles and a few hundred lines, then every view drawing on
  // every animation frame with the perspective view turning.
  await app.page.evaluate(addDomeBodies, {
    count: 8,
    nx: 60,
    ny: 60,
    columns: 4,
    step: [150, 150],
    cell: [1.2, 1.2],
    layer: 'Belastung',
  });
  await app.page.evaluate(([maps, renders]) => {
    const { doc, viewport } = globalThis.__ws;
    const plane = { kind: 'xy', offset: 0 };
    const lines = [];
    for (let i = 0; i < 300; i++) lines.push({ curve: { type: 'circle', center: [(i * 37) % 600, (i * 53) % 300], radius: 3 + (i % 9) }, plane });
    doc.addEntities(lines, 'Belastung');
    for (let s = 0; s < 4; s++) viewport.zoomExtents(s);
    // Besides drawing, every frame writes into a texture and a buffer and reads one pixel back:
    // each of these maps a resource in the driver, which is where the software rasteriser has
    // been seen to fail while other contexts of the program draw.
    const gl = viewport.renderer.getContext();
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 64, 64, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    const buffer = gl.createBuffer();
    const texels = new Uint8Array(64 * 64 * 4);
    const floats = new Float32Array(4096);
    const pixel = new Uint8Array(4);
    let frame = 0;
    const spin = () => {
      for (let r = 0; r < renders; r++) {
        viewport.slots[1].cam.orbit(2, 0);
        viewport.render();
        gl.flush();
      }
      for (let i = 0; i < maps; i++) {
        texels[i] = frame & 0xff;
        gl.bindTexture(gl.TEXTURE_2D, texture);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 64, 64, gl.RGBA, gl.UNSIGNED_BYTE, texels);
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.bufferData(gl.ARRAY_BUFFER, floats, gl.DYNAMIC_DRAW);
        if (i % 25 === 24) gl.flush();
      }
      gl.bindTexture(gl.TEXTURE_2D, null);
      gl.bindBuffer(gl.ARRAY_BUFFER, null);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      document.title = `Belastung ${frame++}`;
      requestAnimationFrame(spin);
    };
    requestAnimationFrame(spin);
  }, [mapsPerFrame, rendersPerFrame]);
}

const sizes = [
  [800, 560],
  [1440, 900],
  [1024, 700],
  [1600, 1000],
];
const kinds = ['top', 'front', 'right', 'perspective', 'left', 'back', 'bottom'];
const modes = ['wireframe', 'shaded', 'rendered', 'semi', 'transparent', 'xray', 'paper'];

// One cycle is one resize, in quick succession as a user dragging the window's edge makes them;
// every eighth cycle waits until the page has the new size and has drawn, then a view changes
// kind and display mode, and one view is maximised or restored.
async function cycle(app, n) {
  const [width, height] = sizes[n % 4];
  const size = { width: width - 3 * (n % 7), height: height - 2 * (n % 5) };
  await app.testCall('resize', size);
  if (n % 8 !== 7) {
    await new Promise((r) => setTimeout(r, 30));
    return;
  }
  await app.page.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, [size.width, size.height], { timeout: 30000 });
  const k = n >> 3;
  await app.page.evaluate(
    ([slot, kind, mode, maximise]) => {
      const { viewport } = globalThis.__ws;
      viewport.setViewKind(slot, kind);
      viewport.setDisplayMode(slot, mode);
      viewport.setMaximized(maximise ? slot : null);
      return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    },
    [k % 4 === 1 ? 0 : k % 4, kinds[k % kinds.length], modes[k % modes.length], k % 5 === 4],
  );
}

if (process.argv[2] === '--one') {
  await runOne(Number(process.argv[3]), JSON.parse(process.argv[4]));
} else {
  const programs = Number(process.argv[2] ?? 3);
  const cycles = Number(process.argv[3] ?? 100);
  const extra = Object.fromEntries(
    process.argv.slice(4).map((pair) => {
      const at = pair.indexOf('=');
      return [pair.slice(0, at), pair.slice(at + 1)];
    }),
  );
  await runAll(programs, cycles, extra);
}
