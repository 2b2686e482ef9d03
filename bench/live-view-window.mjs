// Live view between two real programs on loopback: one draws on a drawing of many free-hand
// strokes (120 points each) and sends it live, the other shows it. For the start (the whole
// drawing going over once) and for each new stroke: the time until the receiver shows it, and the
// longest task of each page's main thread meanwhile (Chrome tracing), with the tasks that draw a
// frame apart from all others; for a stroke also when the sender's page sent it, when the
// receiver's page heard of it and when it was in the receiver's drawing, and "shown" after the
// receiver's next frame. Beside it the same with a build of the code before (default
// /work/before/quarvel, or QUARVEL_BEFORE_BIN; empty for none), each build in a process of its own,
// one after the other.
//
//   node bench/live-view-window.mjs [strokes=10000] [rounds=7]
//   QUARVEL_BENCH_TRACE=/tmp/live node bench/live-view-window.mjs   (keeps each stroke's traces)
//   QUARVEL_BENCH_PROFILE=1 ...   (the traces also hold V8's samples, to see what a long task ran)
//
// The strokes go into the document through its own API (as the pen tool puts a finished stroke);
// every sync port is a free one of this machine (QUARVEL_SYNC_PORTS), and all traffic is loopback.
// The automatic backup is held off on both sides while measuring.
import { existsSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { machineLoadLine, measureBuilds, traced } from './window-bench.mjs';

const strokes = Number(process.argv[2] ?? 10_000);
const rounds = Number(process.argv[3] ?? 7);
const baseline = process.env.QUARVEL_BEFORE_BIN ?? (existsSync('/work/before/quarvel') ? '/work/before/quarvel' : null);

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * The longest tasks (ms) of the page's main thread (CrRendererMain) in a trace: of the tasks that
 * draw a frame (an animation frame runs in them) and of all others. Frames are told apart because
 * under the software renderer of this machine a frame of a big drawing takes most of a second
 * whatever live view does; what live view adds runs in the other tasks.
 */
function longestPageTasks(events) {
  const main = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const onMain = events.filter((e) => main.has(`${e.pid}:${e.tid}`));
  const frames = onMain.filter((e) => e.name === 'FireAnimationFrame').map((e) => e.ts);
  frames.sort((a, b) => a - b);
  let frame = 0;
  let other = 0;
  for (const e of onMain) {
    if (e.ph !== 'X' || (e.name !== 'RunTask' && e.name !== 'ThreadControllerImpl::RunTask')) continue;
    let lo = 0;
    let hi = frames.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (frames[mid] < e.ts) lo = mid + 1;
      else hi = mid;
    }
    const drawsFrame = lo < frames.length && frames[lo] <= e.ts + e.dur;
    if (drawsFrame) frame = Math.max(frame, e.dur / 1000);
    else other = Math.max(other, e.dur / 1000);
  }
  return { frame, other };
}

const quiet = (app, ms) => app.page.evaluate((wait) => new Promise((r) => requestAnimationFrame(() => setTimeout(r, wait))), ms);

async function measure() {
  const { launchApp } = await import('../e2e/harness.mjs');
  const { addFreehandStrokes, newDefaultProject, passFirstStart, publishWorkspaceContext } = await import('../e2e/app-helpers.mjs');
  const ports = async () => {
    const first = await freePort();
    return `${await freePort()},${first}-${first}`;
  };
  const sender = await launchApp({ timeoutMs: 120_000, env: { HOSTNAME: 'Werkbank', COMPUTERNAME: '', QUARVEL_SYNC_PORTS: await ports() } });
  let receiver = null;
  try {
    receiver = await launchApp({ timeoutMs: 120_000, env: { HOSTNAME: 'Zeichentisch', COMPUTERNAME: '', QUARVEL_SYNC_PORTS: await ports() } });
    await passFirstStart(sender);
    await passFirstStart(receiver);
    await publishWorkspaceContext(sender);
    await newDefaultProject(sender);
    await sender.page.waitForFunction(() => globalThis.__ws !== undefined);
    for (const app of [sender, receiver]) {
      await app.page.waitForFunction(() => globalThis.__quarvelSync !== undefined, null, { timeout: 20_000 });
      await app.page.evaluate(() => globalThis.__quarvelSync.setEnabled(true));
      await app.page.waitForFunction(() => globalThis.__quarvelSync.me !== null, null, { timeout: 20_000 });
    }
    await sender.page.evaluate(addFreehandStrokes, strokes);
    await quiet(sender, 3000);
    // The automatic backup is work of its own (a thumbnail and a project file): none runs meanwhile.
    for (const app of [sender, receiver]) {
      await app.page.evaluate(async () => {
        const a = globalThis.__quarvelApp.app;
        while (a.backingUp) await new Promise((r) => setTimeout(r, 50));
        a.backingUp = true;
      });
    }
    const senderCdp = await sender.page.context().newCDPSession(sender.page);
    const receiverCdp = await receiver.page.context().newCDPSession(receiver.page);
    const categories = 'toplevel,devtools.timeline,disabled-by-default-devtools.timeline' + (process.env.QUARVEL_BENCH_PROFILE ? ',disabled-by-default-v8.cpu_profiler' : '');
    // The start: the whole drawing goes over once, until the receiver shows it.
    const port = await receiver.page.evaluate(() => globalThis.__quarvelSync.me.port);
    let first = null;
    const firstReceiver = traced(receiverCdp, categories, async () => {
      const firstSender = await traced(senderCdp, categories, async () => {
        const t0 = Date.now();
        await sender.page.evaluate(async (p) => {
          const s = globalThis.__quarvelSync;
          const info = await s.addManual('127.0.0.1', p);
          await s.startLive(s.devices.find((d) => d.id === info.id));
        }, port);
        await receiver.page.waitForSelector('.live-viewer', { timeout: 120_000 });
        await receiver.page.waitForFunction(() => document.querySelector('.live-hint')?.hidden === true, null, { timeout: 120_000 });
        first = { shown: Date.now() - t0 };
        await quiet(receiver, 2000);
      });
      first = { ...first, sender: longestPageTasks(firstSender.events).other };
      if (process.env.QUARVEL_BENCH_TRACE) writeFileSync(`${process.env.QUARVEL_BENCH_TRACE}-sender-start.json`, JSON.stringify(firstSender.events));
    });
    const receiverStart = await firstReceiver;
    if (process.env.QUARVEL_BENCH_TRACE) writeFileSync(`${process.env.QUARVEL_BENCH_TRACE}-receiver-start.json`, JSON.stringify(receiverStart.events));
    first = { ...first, receiver: longestPageTasks(receiverStart.events).other };
    // The first scene is built in idle time on the receiver; the strokes come after that.
    await quiet(receiver, 8000);
    // Where the time goes: when the sender hands the scene or change to its host, and when the
    // receiver's page hears of it.
    await sender.page.evaluate(() => {
      const live = globalThis.__quarvelSync.sender;
      const send = live.send;
      live.send = (header, payload) => {
        if (header.t !== 'live-view' && globalThis.__benchSent === null) globalThis.__benchSent = Date.now();
        return send(header, payload);
      };
    });
    await receiver.page.evaluate(() => {
      const s = globalThis.__quarvelSync;
      const incoming = s.incoming.bind(s);
      s.incoming = (event) => {
        const t = event.header?.t;
        if (t !== 'live-view' && globalThis.__benchArmed === true && globalThis.__benchHeard === null) globalThis.__benchHeard = Date.now();
        return incoming(event);
      };
      const shown = s.onLiveUpdate;
      globalThis.__benchShown = null;
      s.onLiveUpdate = (stream, part) => {
        shown(stream, part);
        if (part !== 'scene' || globalThis.__benchArmed !== true) return;
        globalThis.__benchArmed = false;
        globalThis.__benchApplied = Date.now();
        // After the frame that draws it: the task after the animation frame's.
        requestAnimationFrame(() =>
          setTimeout(() => {
            globalThis.__benchShown = Date.now();
          }, 0),
        );
      };
    });
    const rows = [];
    for (let round = 0; round < rounds; round++) {
      await receiver.page.evaluate(() => {
        globalThis.__benchShown = null;
        globalThis.__benchHeard = null;
        globalThis.__benchArmed = true;
      });
      await sender.page.evaluate(() => {
        globalThis.__benchSent = null;
      });
      let latency = null;
      let applied = null;
      let stages = null;
      let senderLongest = { frame: 0, other: 0 };
      const receiverTrace = traced(receiverCdp, categories, async () => {
        const senderTrace = await traced(senderCdp, categories, async () => {
          const t0 = await sender.page.evaluate((r) => {
            const points = Array.from({ length: 120 }, (_, j) => [300 + j * 0.5 + r * 7, 200 + Math.cos(j / 6) * 15]);
            const t = Date.now();
            globalThis.__ws.doc.addEntities([
              {
                curve: { type: 'polyline', points, closed: false },
                plane: { kind: 'xy', offset: 0 },
                sketch: { brush: 'felt', color: '#c03020', opacity: 1, width: 2, pressure: points.map(() => 0.6) },
              },
            ]);
            return t;
          }, round);
          const shownAt = await receiver.page
            .waitForFunction(() => globalThis.__benchShown, null, { timeout: 30_000, polling: 10 })
            .then((h) => h.jsonValue())
            .catch(() => null);
          latency = shownAt === null ? null : shownAt - t0;
          const appliedAt = await receiver.page.evaluate(() => globalThis.__benchApplied);
          applied = shownAt === null ? null : appliedAt - t0;
          const sentAt = await sender.page.evaluate(() => globalThis.__benchSent);
          const heardAt = await receiver.page.evaluate(() => globalThis.__benchHeard);
          stages = { sent: sentAt - t0, heard: heardAt - t0 };
          await quiet(sender, 500);
        });
        senderLongest = longestPageTasks(senderTrace.events);
        if (process.env.QUARVEL_BENCH_TRACE) writeFileSync(`${process.env.QUARVEL_BENCH_TRACE}-sender-${round}.json`, JSON.stringify(senderTrace.events));
      });
      const { events } = await receiverTrace;
      if (process.env.QUARVEL_BENCH_TRACE) writeFileSync(`${process.env.QUARVEL_BENCH_TRACE}-receiver-${round}.json`, JSON.stringify(events));
      const receiverLongest = longestPageTasks(events);
 rows.push({ latency, applied, stages, senderFrame: senderLongest.frame, senderOther: senderLongest.other, receiverFrame: receiverLongest.frame, receiverOther: receiverLongest.other });
      await quiet(receiver, 1500);
    }
    return { rows, first };
  } finally {
    await sender.dispose();
    await receiver?.dispose();
  }
}

const median = (values) => {
  const v = values.filter((x) => x !== null).sort((a, b) => a - b);
  return v.length === 0 ? NaN : v[Math.floor((v.length - 1) / 2)];
};
const fmt = (ms) => (Number.isFinite(ms) ? `${Math.round(ms)} ms` : '–');

const result = await measureBuilds(fileURLToPath(import.meta.url), 'QUARVEL_LIVE_BENCH_CHILD', baseline, measure, { args: process.argv.slice(2) });
if (result) {
  const { now: nowRun, before: beforeRun, loadAtStart } = result;
  const now = nowRun.rows;
  const before = beforeRun?.rows ?? null;
  const summary = (rows) => ({
    latency: median(rows.map((r) => r.latency)),
    worst: Math.max(...rows.map((r) => r.latency ?? Infinity)),
    applied: median(rows.map((r) => r.applied)),
    sent: median(rows.map((r) => r.stages?.sent ?? null)),
    heard: median(rows.map((r) => r.stages?.heard ?? null)),
    senderOther: Math.max(...rows.map((r) => r.senderOther)),
    receiverOther: Math.max(...rows.map((r) => r.receiverOther)),
    senderFrame: Math.max(...rows.map((r) => r.senderFrame)),
    receiverFrame: Math.max(...rows.map((r) => r.receiverFrame)),
  });
  const n = summary(now);
  const b = before ? summary(before) : null;
  console.log(`Live view, a new stroke on a drawing of ${strokes} strokes (120 points each), ${rounds} strokes`);
  console.log('                                         this build    before     ratio');
  const line = (label, x, y) =>
    console.log(`${label.padEnd(41)}${fmt(x).padStart(9)}${(b ? fmt(y) : '').padStart(11)}${b && x > 0 ? `${(y / x).toFixed(1)}×`.padStart(10) : ''}`);
  line('stroke shown on receiver, median', n.latency, b?.latency);
  line('stroke shown on receiver, worst', n.worst, b?.worst);
  line('  sent by the sender’s page, median', n.sent, b?.sent);
  line('  heard by the receiver’s page, median', n.heard, b?.heard);
  line('  in the receiver’s drawing, median', n.applied, b?.applied);
  line('longest sender task (no frame in it)', n.senderOther, b?.senderOther);
  line('longest receiver task (no frame in it)', n.receiverOther, b?.receiverOther);
  line('longest sender frame', n.senderFrame, b?.senderFrame);
  line('longest receiver frame', n.receiverFrame, b?.receiverFrame);
  console.log('the start: the whole drawing');
  line('  shown on receiver', nowRun.first.shown, beforeRun?.first.shown);
  line('  longest sender task (no frame in it)', nowRun.first.sender, beforeRun?.first.sender);
  line('  longest receiver task (no frame in it)', nowRun.first.receiver, beforeRun?.first.receiver);
  const rowText = (r) => `${fmt(r.latency)} (${fmt(r.applied)}) ${fmt(r.senderOther)}/${fmt(r.receiverOther)}`;
  console.log(`per stroke, shown (in drawing) sender/receiver task: this build ${now.map(rowText).join(', ')}`);
  if (before) console.log(`                                                  before     ${before.map(rowText).join(', ')}`);
  console.log(machineLoadLine(loadAtStart));
}
