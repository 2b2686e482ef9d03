// Benchmark of the desktop host's bridge, run on demand (node bench/host-bridge.mjs):
//   - start: from spawning quarvel to the page's first script, against a bare start of the same
//     binary that stops before Qt is set up (process and library loading only);
//   - round trip of a call through the channel and the command pool (median of 300), against a
//     round trip through a MessageChannel inside the page;
//   - 10 MB host -> page (one-time URL read with XMLHttpRequest) and 10 MB page -> host (raw body
//     of save_file, Base64 over the channel, written to a temporary file), each against the page
//     turning 10 MB into a Blob and back;
//   - 16 MB page -> host as Base64 text made beforehand (as a big save hands it over): in one
//     call, against in parts under a one-time token, each with the page's longest task meanwhile.
// Uses the e2e harness; QUARVEL_BIN selects the build (default build/main).
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { launchApp, runQuarvel } from '../e2e/harness.mjs';

const MB10 = 10 * 1024 * 1024;
const ratio = (value, base) => `${(value / base).toFixed(1)}x`;
const ms = (value) => `${value.toFixed(2)} ms`;

const bareStarts = [];
for (let i = 0; i < 3; i++) {
  const t0 = performance.now();
  await runQuarvel({ env: { QUARVEL_TEST_FAIL: 'context' } });
  bareStarts.push(performance.now() - t0);
}
const bare = Math.min(...bareStarts);

const app = await launchApp();
try {
  const firstScript = (await app.page.evaluate(() => globalThis.__quarvelStartedAt)) - app.launchedAt;

  const latency = await app.page.evaluate(async () => {
    const shell = globalThis.__quarvelShell;
    const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const bridge = [];
    for (let i = 0; i < 300; i++) {
      const t0 = performance.now();
      await shell.testCall('echo', { value: i });
      bridge.push(performance.now() - t0);
    }
    const channel = new MessageChannel();
    channel.port2.onmessage = (e) => channel.port2.postMessage(e.data);
    const local = [];
    for (let i = 0; i < 300; i++) {
      const t0 = performance.now();
      await new Promise((resolve) => {
        channel.port1.onmessage = resolve;
        channel.port1.postMessage(i);
      });
      local.push(performance.now() - t0);
    }
    return { bridge: median(bridge), local: median(local) };
  });

  const target = join(app.home, 'bench-10mb.bin');
  const transfer = await app.page.evaluate(
    async ([size, path]) => {
      const shell = globalThis.__quarvelShell;
      let t0 = performance.now();
      const { url } = await shell.testCall('blob', { size });
      const bytes = await shell.readBinaryUrl(url);
      const hostToPage = performance.now() - t0;
      if (bytes.byteLength !== size) throw new Error('short read');

      const body = new Uint8Array(size);
      for (let i = 0; i < size; i++) body[i] = (i * 31) & 0xff;
      t0 = performance.now();
      await shell.invoke('save_file', {}, { body, headers: { path: encodeURIComponent(path) } });
      const pageToHost = performance.now() - t0;

      t0 = performance.now();
      const copy = await new Blob([body]).arrayBuffer();
      const blobCopy = performance.now() - t0;
      if (copy.byteLength !== size) throw new Error('short copy');
      return { hostToPage, pageToHost, blobCopy };
    },
    [MB10, target],
  );
  // The longest task is what the page cannot answer in; a task under 50 ms is not reported as long.
  const handOver = await app.page.evaluate(
    async ([size, path]) => {
      const shell = globalThis.__quarvelShell;
      const body = new Uint8Array(size);
      for (let i = 0; i < size; i++) body[i] = (i * 7919 + (i >> 11)) & 0xff;
      let text = '';
      for (let at = 0; at < size; at += 3 << 15) text += btoa(String.fromCharCode(...body.subarray(at, at + (3 << 15))));
      const headers = { path: encodeURIComponent(path) };
      const timed = async (work) => {
        const tasks = [];
        const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)));
        observer.observe({ type: 'longtask' });
        await new Promise((r) => setTimeout(r, 100));
        const t0 = performance.now();
        await work();
        const took = performance.now() - t0;
        await new Promise((r) => setTimeout(r, 100));
        observer.disconnect();
        return { took, longest: Math.max(0, ...tasks) };
      };
      const rounds = [];
      for (let round = 0; round < 3; round++)
        rounds.push({
          one: await timed(() => shell.invoke('save_file', {}, { bodyBase64: text, headers })),
          parts: await timed(async () => shell.invoke('save_file', {}, { uploaded: await shell.uploadToHost(text), headers })),
        });
      const median = (pick) => rounds.map(pick).sort((a, b) => a - b)[1];
      return {
        one: { took: median((r) => r.one.took), longest: median((r) => r.one.longest) },
        parts: { took: median((r) => r.parts.took), longest: median((r) => r.parts.longest) },
      };
    },
    [16 << 20, target],
  );
  rmSync(target, { force: true });

  console.log('quarvel host bridge');
  console.log(`start to first script   ${ms(firstScript)}   ${ratio(firstScript, bare)} a bare process start (${ms(bare)})`);
  console.log(`round trip (median)     ${ms(latency.bridge)}   ${ratio(latency.bridge, latency.local)} an in-page MessageChannel (${ms(latency.local)})`);
  console.log(`10 MB host -> page      ${ms(transfer.hostToPage)}   ${ratio(transfer.hostToPage, transfer.blobCopy)} an in-page Blob copy (${ms(transfer.blobCopy)})`);
  console.log(`10 MB page -> host      ${ms(transfer.pageToHost)}   ${ratio(transfer.pageToHost, transfer.blobCopy)} an in-page Blob copy`);
  const task = (v) => (v === 0 ? 'none over 50 ms' : ms(v));
  console.log(`16 MB page -> host as Base64, median of 3:`);
  console.log(`  in one call           ${ms(handOver.one.took)}   longest page task ${task(handOver.one.longest)}`);
  console.log(`  in parts              ${ms(handOver.parts.took)}   longest page task ${task(handOver.parts.longest)}   ${ratio(handOver.parts.took, handOver.one.took)} the one call's time`);
} finally {
  await app.dispose();
}
