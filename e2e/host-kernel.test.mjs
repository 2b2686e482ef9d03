// The geometry kernel through the host: requests from the page, replies with their binary blocks
// read from one-time URLs, and a crashed kernel that is started again without reissuing handles.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchApp } from './harness.mjs';

let app;
before(async () => {
  app = await launchApp();
  // One transport for the whole file, with every event it delivers recorded in order.
  await app.page.evaluate(() => {
    const transport = globalThis.__quarvelKernel.createKernelTransport();
    const events = [];
    transport.addEventListener('message', (e) => events.push({ type: 'message', data: e.data }));
    transport.addEventListener('restart', (e) => events.push({ type: 'restart', counter: e.counter }));
    transport.addEventListener('error', (e) => events.push({ type: 'error', message: e.message }));
    let nextId = 1;
    globalThis.kernelEvents = events;
    globalThis.kernelCall = (op, args) =>
      new Promise((resolve) => {
        const id = nextId++;
        const poll = () => {
          const hit = events.find((e) => e.type === 'message' && e.data.id === id);
          if (hit) resolve(hit.data);
          else setTimeout(poll, 10);
        };
        transport.postMessage({ id, op, args });
        poll();
      });
  });
});
after(async () => {
  await app?.dispose();
});

test('the page sends box and receives a handle after the ready message', async () => {
  const reply = await app.page.evaluate(() => globalThis.kernelCall('box', [[0, 0, 0], [10, 20, 30]]));
  assert.equal(reply.ok, true, reply.error);
  assert.match(reply.result, /^k\d+$/);
  const first = await app.page.evaluate(() => globalThis.kernelEvents[0]);
  assert.deepEqual(first, { type: 'message', data: { id: 0, ok: true, result: 'bereit' } });
});

test('a mesh reply carries typed arrays read from the host', async () => {
  const summary = await app.page.evaluate(async () => {
    const box = await globalThis.kernelCall('box', [[0, 0, 0], [1, 1, 1]]);
    const reply = await globalThis.kernelCall('mesh', [box.result]);
    if (!reply.ok) return { error: reply.error };
    const arrays = [];
    const walk = (value, path) => {
      if (ArrayBuffer.isView(value)) arrays.push({ path, type: value.constructor.name, length: value.length });
      else if (value && typeof value === 'object') for (const [k, v] of Object.entries(value)) walk(v, `${path}.${k}`);
    };
    walk(reply.result, 'result');
    return { arrays };
  });
  assert.equal(summary.error, undefined, summary.error);
  const positions = summary.arrays.find((a) => a.type === 'Float32Array');
  assert.ok(positions && positions.length > 0 && positions.length % 3 === 0, JSON.stringify(summary.arrays));
});

test('a crash fails the pending request, restarts the kernel and never reissues a handle', async () => {
  const before = await app.page.evaluate(() => globalThis.kernelCall('box', [[0, 0, 0], [1, 1, 1]]));
  const crashed = await app.page.evaluate(() => globalThis.kernelCall('testCrash', ['abort']));
  assert.deepEqual(crashed, { id: crashed.id, ok: false, error: 'Geometriekern abgestürzt.' });
  await app.page.waitForFunction(() => globalThis.kernelEvents.some((e) => e.type === 'restart'));
  const after = await app.page.evaluate(() => globalThis.kernelCall('box', [[0, 0, 0], [2, 2, 2]]));
  assert.equal(after.ok, true, after.error);
  assert.ok(Number(after.result.slice(1)) > Number(before.result.slice(1)), `${before.result} then ${after.result}`);
});
