// Big files cross from the page to the host in parts under a one-time token before the save names
// them. In the real window: the bytes written are exactly the page's, a project saved this way is
// a sound ZIP that opens again, and an upload refused, used twice or abandoned half-way writes
// nothing, so the old file stays as it was.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { appForFile, withApp } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a));

const base = (fn, arg) =>
  app.page.evaluate(
    ([source, value]) => new Function(`return (${source})`)()(globalThis.__quarvelBase, value),
    [fn.toString(), arg],
  );
const shell = (fn, arg) => app.shell(fn, arg);
const uploads = () => app.testCall('uploads');

// The same bytes here and in the page: a xorshift run, so that a lost, doubled or swapped part of
// a megabyte shows.
const generator = `(n, seed) => {
  const bytes = new Uint8Array(n);
  let s = seed >>> 0 || 1;
  for (let i = 0; i < n; i++) {
    s ^= s << 13; s >>>= 0; s ^= s >>> 17; s ^= s << 5; s >>>= 0;
    bytes[i] = s & 0xff;
  }
  return bytes;
}`;
const bytesOf = new Function(`return ${generator}`)();

/** Files left beside `path` by a save (its temporary file). */
const leftovers = (folder) => readdirSync(folder).filter((name) => name.endsWith('.tmp'));

describe('big files handed to the host in parts', () => {
  test('writeFileAt writes a file of megabytes byte for byte, handed over in parts', async () => {
    const path = join(app.home, 'gross.bin');
    const size = 9 * 1_048_576 + 5;
    const before = await uploads();
    await base(
      async (b, [source, p, n]) => b.writeFileAt(p, new Function(`return ${source}`)()(n, 7)),
      [generator, path, size],
    );
    const written = readFileSync(path);
    assert.equal(written.length, size);
    assert.equal(Buffer.compare(written, Buffer.from(bytesOf(size, 7))), 0);
    const after = await uploads();
    // 12 MB of Base64 in parts of a megabyte, taken by one save; nothing held afterwards.
    assert.equal(after.parts - before.parts, Math.ceil((Math.ceil(size / 3) * 4) / 1_048_576));
    assert.equal(after.taken - before.taken, 1);
    assert.equal(after.heldBytes, 0);
  });

  test('a save naming an unknown or used token is refused in German and the old file stays', async () => {
    const path = join(app.home, 'bleibt.bin');
    const old = Buffer.from('der alte Stand');
    writeFileSync(path, old);
    const answers = await shell(
      async (s, p) => {
        const headers = { path: encodeURIComponent(p) };
        const save = (uploaded) => s.invoke('save_file', {}, { uploaded, headers }).then(() => 'gespeichert', (e) => e.message);
        const unknown = await save('0123456789abcdef0123456789abcdef');
        const token = await s.uploadToHost(btoa('der neue Stand'));
        const first = await save(token);
        return { unknown, first, token };
      },
      path,
    );
    const refusal = 'Die Datenübergabe ist unbekannt, abgelaufen oder schon verwendet.';
    assert.equal(answers.unknown, refusal);
    assert.equal(answers.first, 'gespeichert');
    assert.equal(readFileSync(path, 'utf8'), 'der neue Stand');
    writeFileSync(path, old);
    const second = await shell(
      (s, [p, t]) => s.invoke('save_file', {}, { uploaded: t, headers: { path: encodeURIComponent(p) } }).then(() => 'gespeichert', (e) => e.message),
      [path, answers.token],
    );
    assert.equal(second, refusal);
    assert.equal(Buffer.compare(readFileSync(path), old), 0);
    assert.deepEqual(leftovers(app.home), []);
  });

  test('an upload abandoned half-way (the page reloaded) writes nothing and is let go', async () => {
    const path = join(app.home, 'verlassen.bin');
    const old = Buffer.from(bytesOf(4096, 3));
    writeFileSync(path, old);
    const before = await uploads();
    // The page starts a save of 48 MB and is reloaded once the host has taken a few of its parts.
    const seen = await base(
      async (b, [source, p, start]) => {
        const big = new Function(`return ${source}`)()(48 << 20, 11);
        let settled = false;
        b.writeFileAt(p, big).then(
          () => (settled = true),
          () => (settled = true),
        );
        const shell = globalThis.__quarvelShell;
        for (;;) {
          const now = await shell.testCall('uploads');
          // A save that ends without its parts having been seen went another way.
          if (settled) return { ...now, settled };
          if (now.parts >= start + 3) {
            setTimeout(() => location.reload(), 0);
            return { ...now, settled };
          }
          await new Promise((r) => setTimeout(r, 1));
        }
      },
      [generator, path, before.parts],
    );
    assert.equal(seen.settled, false, 'the save ended before three of its parts reached the host');
    assert.equal(seen.taken, before.taken);
    await app.page.waitForFunction(() => document.documentElement.dataset.quarvelReady === '1' && globalThis.__quarvelBase !== undefined, null, {
      timeout: 30000,
    });
    const after = await uploads();
    assert.equal(after.taken, before.taken, 'the abandoned upload reached no command');
    assert.ok(after.parts - before.parts < 64, `${after.parts - before.parts} parts: the whole upload went through before the reload`);
    assert.equal(after.heldBytes, 0);
    assert.equal(Buffer.compare(readFileSync(path), old), 0);
    assert.deepEqual(leftovers(app.home), []);
  });
});

describe('a big project saved through the program', () => {
  test('is a sound ZIP written in parts that opens with every entity', async () => {
    // The reload above left the start screen: a new project with the test context again.
    const { newProjectWithContext } = await import('./app-helpers.mjs');
    await newProjectWithContext(app);
    const count = 20_000;
    await app.page.evaluate((n) => {
      const { doc } = globalThis.__ws;
      const plane = { kind: 'xy', offset: 0 };
      const requests = [];
      for (let i = 0; i < n; i++) {
        const x = (i * 37) % 1000;
        const y = (i * 53) % 600;
        requests.push({
          curve:
            i % 2 === 0
              ? { type: 'line', a: [x + 0.125, y + 0.3], b: [x + 15.7, y + 7.01] }
              : { type: 'polyline', points: Array.from({ length: 12 }, (_, j) => [x + j / 3, y + ((j * 7) % 5) / 7]), closed: false },
          plane,
        });
      }
      doc.addEntities(requests, 'Bestand');
    }, count);
    const file = join(app.home, 'Gross.prcad');
    await app.testCall('dialogAnswers', { save: file, open: file });
    const before = await uploads();
    assert.equal(await withApp(app, (a) => a.save(true)), true);
    const after = await uploads();
    assert.ok(statSync(file).size > 1_048_576, `${statSync(file).size} bytes: too small to need parts`);
    assert.ok(after.parts - before.parts >= 2);
    assert.equal(after.taken - before.taken, 1);
    const zip = spawnSync('unzip', ['-t', file], { encoding: 'utf8' });
    assert.equal(zip.status, 0, zip.stdout + zip.stderr);
    assert.match(zip.stdout, /No errors detected/);
    // The DXF copy, written in the program's workers in runs and joined, read back by Info-ZIP:
    // one whole text with every entity in its order, lines with their ends, polylines with their
    // twelve vertices.
    const dxf = spawnSync('unzip', ['-p', file, 'cad/zeichnung.dxf'], { encoding: 'latin1', maxBuffer: 1 << 28 });
    assert.equal(dxf.status, 0, dxf.stderr);
    const lines = dxf.stdout.split('\r\n');
    assert.deepEqual([lines[0], lines[1], ...lines.slice(-5)], ['999', 'Quarvel - DXF R12 - Einheit mm', '0', 'ENDSEC', '0', 'EOF', '']);
    const shapes = [];
    for (let i = lines.indexOf('ENTITIES'); i < lines.length; i += 2) {
      if (lines[i - 1] !== '0' && lines[i] !== 'ENTITIES') continue;
      if (lines[i] === 'LINE') {
        assert.deepEqual([lines[i + 3], lines[i + 5], lines[i + 9], lines[i + 11]], ['10', '20', '11', '21']);
        shapes.push(['LINE', ...[4, 6, 10, 12].map((at) => Number(lines[i + at]))]);
      }
      else if (lines[i] === 'POLYLINE') shapes.push(['POLYLINE', 0]);
      else if (lines[i] === 'VERTEX') shapes.at(-1)[1]++;
    }
    const expected = Array.from({ length: count }, (_, i) => {
      const [x, y] = [(i * 37) % 1000, (i * 53) % 600];
      return i % 2 === 0 ? ['LINE', x + 0.125, y + 0.3, x + 15.7, y + 7.01] : ['POLYLINE', 12];
    });
    assert.equal(shapes.length, count);
    const off = shapes.findIndex((s, i) => s.length !== expected[i].length || s.some((v, k) => (typeof v === 'number' ? Math.abs(v - expected[i][k]) > 1e-6 : v !== expected[i][k])));
    assert.equal(off, -1, `entity ${off}: ${JSON.stringify(shapes[off])} instead of ${JSON.stringify(expected[off])}`);
    await withApp(app, (a) => {
      a.doc.dirty = false;
    });
    const opened = await withApp(app, async (a) => {
      await a.openFile();
      return a.doc.drawing.entities.length;
    });
    assert.equal(opened, count);
    assert.equal(existsSync(file), true);
  });
});
