// Memory of the real window across many opens of the same project: a 10,000-entity project is
// saved once and opened again and again with Ctrl+O; after each open (and at the end on the start
// screen) the page's heap is measured after forced collections, with the renderer process's
// resident size and the WebGL contexts that are still alive. The closed workspaces' documents that
// are still held are counted directly (the instances of the document class the heap still has).
// Run against a second build as the baseline, printed side by side in the same run:
//
//   node bench/project-reopen-memory.mjs [opens] [baseline quarvel binary]
//
// (the baseline binary needs its quarvel-kernel beside it). Growth per open is the slope from the
// second open to the last.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { addMixedDrawing, inNewProject, machineLoadLine, measureBuilds } from './window-bench.mjs';

const here = fileURLToPath(import.meta.url);
const opens = Number(process.argv[2] ?? 20);
const baseline = process.argv[3];
const entityCount = 10000;

function rssOf(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) / 1024 : 0;
  } catch {
    return 0;
  }
}

// The web engine's renderer processes below the host: forked by its zygote, they keep the
// zygote's command line, so they are the engine processes whose parent is an engine process too.
function rendererRss(rootPid) {
  const children = new Map();
  const cmdline = (pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      return '';
    }
  };
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone
    }
  }
  let total = 0;
  const walk = (pid, parentIsEngine) => {
    for (const child of children.get(pid) ?? []) {
      const engine = cmdline(child).includes('QtWebEngineProcess');
      if (engine && parentIsEngine) total += rssOf(child);
      walk(child, engine);
    }
  };
  walk(rootPid, false);
  return total;
}

async function measureOne() {
  const { sleep } = await import('../e2e/app-helpers.mjs');
  return inNewProject(async (app) => {
    const rows = [];
    const cdp = await app.page.context().newCDPSession(app.page);
    // Every WebGL context the page makes, held weakly: one that is neither collected nor lost is alive.
    await app.page.evaluate(() => {
      const contexts = [];
      globalThis.__glContexts = contexts;
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        const ctx = original.call(this, kind, ...rest);
        if (ctx && /webgl/.test(kind) && !contexts.some((ref) => ref.deref() === ctx)) contexts.push(new WeakRef(ctx));
        return ctx;
      };
    });
    await app.page.evaluate(addMixedDrawing, { count: entityCount, clear: false });
    const file = join(app.home, 'Gross.prcad');
    await app.testCall('dialogAnswers', { save: file, open: file });
    await app.page.keyboard.press('Control+s');
    await app.page.waitForFunction(() => !document.title.startsWith('●'), null, { timeout: 120000 });
    // The document class, to count its instances; the test handle's own reference is dropped at once.
    await app.page.evaluate(() => {
      globalThis.__docClass = Object.getPrototypeOf(globalThis.__ws.doc);
    });
    const measure = async (label) => {
      await app.page.evaluate(() => {
        globalThis.__ws = undefined;
      });
      await sleep(300);
      for (let i = 0; i < 3; i++) await cdp.send('HeapProfiler.collectGarbage');
      const heap = await cdp.send('Runtime.getHeapUsage');
      const proto = await cdp.send('Runtime.evaluate', { expression: 'globalThis.__docClass' });
      const found = await cdp.send('Runtime.queryObjects', { prototypeObjectId: proto.result.objectId });
      const docs = await cdp.send('Runtime.callFunctionOn', {
        objectId: found.objects.objectId,
        functionDeclaration: 'function () { return this.length; }',
        returnByValue: true,
      });
      // The list the query made is held by the protocol until it is let go, and with it every document.
      await cdp.send('Runtime.releaseObject', { objectId: found.objects.objectId });
      await cdp.send('Runtime.releaseObject', { objectId: proto.result.objectId });
      const gl = await app.page.evaluate(() => globalThis.__glContexts.filter((ref) => ref.deref() && !ref.deref().isContextLost()).length);
      rows.push({ label, heapMb: heap.usedSize / 2 ** 20, rssMb: rendererRss(app.pid), docs: docs.result.value, gl });
    };
    for (let i = 1; i <= opens; i++) {
      await app.page.evaluate(() => {
        globalThis.__previousWs = new WeakRef(globalThis.__quarvelApp.app.workspace);
      });
      await app.page.keyboard.press('Control+o');
      await app.page.waitForFunction(
        (count) => {
          const a = globalThis.__quarvelApp.app;
          return a.workspace && a.workspace !== globalThis.__previousWs.deref() && a.doc?.drawing.entities.length === count;
        },
        entityCount,
        { timeout: 120000 },
      );
      await app.page.waitForFunction(() => document.querySelector('.busy') === null, null, { timeout: 60000 });
      await app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await measure(`open ${i}`);
    }
    await app.page.evaluate(() => globalThis.__quarvelApp.app.showStart());
    await measure('start screen');
    return rows;
  });
}

const measured = await measureBuilds(here, 'QUARVEL_REOPEN_CHILD', baseline, measureOne, { args: [String(opens)] });
if (measured) {
  const { now: thisBuild, before: baselineRows, loadAtStart } = measured;
  const builds = [['this build', thisBuild]];
  if (baselineRows) builds.push(['baseline', baselineRows]);
  const slope = (rows, key) => {
    const opened = rows.filter((r) => r.label.startsWith('open'));
    return opened.length > 2 ? (opened[opened.length - 1][key] - opened[1][key]) / (opened.length - 2) : 0;
  };
  console.log(`${opens} opens of a ${entityCount}-entity project with Ctrl+O; heap after forced collections`);
  console.log('step           ' + builds.map(([name]) => `| ${name.padEnd(10)} heap MB  renderer RSS MB  documents  live GL`).join(' '));
  for (let i = 0; i < builds[0][1].length; i++) {
    const cells = builds.map(([, rows]) => {
      const r = rows[i];
      return `| ${' '.repeat(10)} ${r.heapMb.toFixed(1).padStart(7)}  ${r.rssMb.toFixed(0).padStart(15)}  ${String(r.docs).padStart(9)}  ${String(r.gl).padStart(7)}`;
    });
    console.log(builds[0][1][i].label.padEnd(15) + cells.join(' '));
  }
  for (const [name, rows] of builds) {
    console.log(`${name}: growth per open after the second: heap ${slope(rows, 'heapMb').toFixed(2)} MB, renderer RSS ${slope(rows, 'rssMb').toFixed(1)} MB`);
  }
  if (builds.length === 2) {
    const [now, before] = [builds[0][1], builds[1][1]];
    const last = (rows) => rows[rows.length - 1];
    console.log(`start screen heap, this build / baseline: ${(last(now).heapMb / last(before).heapMb).toFixed(3)}`);
  }
  console.log(machineLoadLine(loadAtStart));
}
