// The automatic backup of a big drawing in the real window: from the backup's start to its ZIP
// and list entry stored, with the longest task the page ran meanwhile (long tasks as the page's
// PerformanceObserver sees them), beside the same in a build of the code before
// (QUARVEL_BEFORE_BIN), in the same run.
//
//   QUARVEL_BEFORE_BIN=/work/before/quarvel node bench/backup-window.mjs [strokes=10000] [rounds=3]
//   QUARVEL_BENCH_TRACE=1 ...   (every main-thread task over 50 ms printed with what took its time)
//   QUARVEL_BENCH_PROFILE=/tmp/backup ...   (a CPU profile of each backup, /tmp/backup.<round>.cpuprofile)
//
// The drawing is free-hand strokes of 120 points put in through the document's API, as the pen
// tool puts a finished stroke; each round changes the drawing by one stroke, so that the backup
// has something new to write.
import { writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { fileURLToPath } from 'node:url';
import { launchApp, quarvelBinary } from '../e2e/harness.mjs';
import { addFreehandStrokes, newProjectWithContext } from '../e2e/app-helpers.mjs';
import { mainThread, measureNowAndBefore, traced } from './window-bench.mjs';

const strokes = Number(process.argv[2] ?? 10_000);
const rounds = Number(process.argv[3] ?? 3);

/** Runs in the page: one backup, its time and the longest task from its start to two frames after it. */
async function timedBackup() {
  const a = globalThis.__quarvelApp.app;
  while (a.backingUp) await new Promise((r) => setTimeout(r, 50));
  const tasks = [];
  const observer = new PerformanceObserver((list) => {
    for (const e of list.getEntries()) tasks.push([e.startTime, e.duration]);
  });
  observer.observe({ type: 'longtask' });
  let ok = null;
  a.onBackup = (done) => (ok = done);
  const t0 = performance.now();
  await a.backup();
  const ms = performance.now() - t0;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 200))));
  observer.disconnect();
  const longest = Math.max(0, ...tasks.filter(([s, d]) => s + d > t0).map((t) => t[1]));
  return { ms, longest, ok };
}

const traceCategories = 'devtools.timeline,v8,v8.execute,disabled-by-default-devtools.timeline';

/** The main thread's tasks over 50 ms in a trace, each with the events inside it that took most of its time. */
function longTasksNamed(events) {
  const tid = mainThread(events) ?? events.find((e) => e.name === 'FunctionCall')?.tid;
  const mine = events.filter((e) => e.tid === tid && e.ph === 'X' && typeof e.dur === 'number');
  const isTask = (e) => e.name === 'RunTask' || e.name === 'ThreadControllerImpl::RunTask';
  const lines = [];
  for (const task of mine) {
    if (!isTask(task) || task.dur < 50_000) continue;
    const inside = new Map();
    for (const e of mine) {
      if (e === task || isTask(e) || e.ts < task.ts || e.ts + e.dur > task.ts + task.dur) continue;
      const d = e.args?.data;
      const what = d?.functionName ? `${e.name} ${d.functionName}` : e.name;
      inside.set(what, (inside.get(what) ?? 0) + e.dur);
    }
    const top = [...inside].sort((x, y) => y[1] - x[1]).slice(0, 8).map(([k, v]) => `${k} ${(v / 1000).toFixed(0)}`);
    lines.push(`  ${(task.dur / 1000).toFixed(0)} ms: ${top.join(', ')}`);
  }
  return lines;
}

async function runAll() {
  const app = await launchApp({ timeoutMs: 120_000 });
  const rows = [];
  try {
    await newProjectWithContext(app);
    // No timed backup meanwhile: each is started here.
    await app.page.evaluate(() => {
      const a = globalThis.__quarvelApp.app;
      a.autosaveTick = () => undefined;
    });
    await app.page.evaluate(addFreehandStrokes, [0, strokes]);
    // The drawing scene prepares a big drawing in idle time; that work is not the backup's.
    await app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 12000)))));
    const cdp = await app.page.context().newCDPSession(app.page);
    for (let round = 0; round < rounds; round++) {
      await app.page.evaluate(addFreehandStrokes, [strokes + round, 1]);
      await app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 2000)))));
      await cdp.send('HeapProfiler.collectGarbage');
      const profile = process.env.QUARVEL_BENCH_PROFILE;
      if (profile) {
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.start');
      }
      const { result, events } = process.env.QUARVEL_BENCH_TRACE
        ? await traced(cdp, traceCategories, () => app.page.evaluate(timedBackup))
        : { result: await app.page.evaluate(timedBackup), events: null };
      if (profile) writeFileSync(`${profile}.${round}.cpuprofile`, JSON.stringify((await cdp.send('Profiler.stop')).profile));
      if (events) console.error(`backup ${round + 1}, tasks over 50 ms:\n${longTasksNamed(events).join('\n')}`);
      rows.push(result);
    }
  } finally {
    await app.close();
  }
  return rows;
}

const { now, before, loadAtStart } = await measureNowAndBefore(fileURLToPath(import.meta.url), runAll, quarvelBinary);
const median = (xs) => [...xs].sort((x, y) => x - y)[Math.floor(xs.length / 2)];
const summary = (rs) => ({ ms: median(rs.map((r) => r.ms)), longest: Math.max(...rs.map((r) => r.longest)), ok: rs.every((r) => r.ok === true) });
const line = (s) => `backup ${s.ms.toFixed(0).padStart(6)} ms median, longest task ${s.longest.toFixed(0).padStart(5)} ms${s.ok ? '' : ' (A BACKUP FAILED)'}`;
console.log(`${strokes} strokes of 120 points, ${rounds} backups`);
const n = summary(now);
console.log(`  now:    ${line(n)}   rounds: ${now.map((r) => `${r.ms.toFixed(0)}/${r.longest.toFixed(0)}`).join(' ')}`);
if (before) {
  const b = summary(before);
  console.log(`  before: ${line(b)}   rounds: ${before.map((r) => `${r.ms.toFixed(0)}/${r.longest.toFixed(0)}`).join(' ')}`);
  console.log(`  ratio: time ${(n.ms / b.ms).toFixed(2)}, longest task ${(n.longest / b.longest).toFixed(2)}`);
}
console.log(`(Xvfb with llvmpipe; machine load ${loadAtStart.toFixed(1)} at the start, ${loadavg()[0].toFixed(1)} now)`);
