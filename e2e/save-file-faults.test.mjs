// Saving through the real program when names are long, old saves left temporary files behind,
// the folder is missing, the path leads into the host's private folders, or the program is
// killed in the middle of a save: the old file or the complete new one survives, and the page
// reads why in German.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app?.dispose();
});

/** save_file as the page calls it; resolves to null or the error text. */
const save = (path, text) =>
  app.shell(
    (s, [p, t]) =>
      s.invoke('save_file', {}, { body: new TextEncoder().encode(t), headers: { path: encodeURIComponent(p) } }).then(
        () => null,
        (e) => e.message,
      ),
    [path, text],
  );

/** Saves `size` bytes of `byte` made in the page, so that a large body does not cross the test's wire. */
const saveFilled = (path, byte, size) =>
  app.shell(
    (s, [p, b, n]) =>
      s.invoke('save_file', {}, { body: new Uint8Array(n).fill(b), headers: { path: encodeURIComponent(p) } }).then(
        () => null,
        (e) => e.message,
      ),
    [path, byte, size],
  );

/** The process id of a process that has ended. */
const endedPid = () => spawnSync('true').pid;

describe('save_file in the real program', () => {
  test('a 250-byte name saves through the temporary file, and leftovers of ended saves are removed', async () => {
    const folder = join(app.home, 'lang');
    mkdirSync(folder);
    const name = 'R'.repeat(244) + '.prcad';
    const target = join(folder, name);
    writeFileSync(target, 'alt');
    // Leftovers as a save of an ended process leaves them (the short form for a short name), and
    // one of a process that still runs (this test).
    const other = join(folder, 'Regal.prcad');
    writeFileSync(other, 'alt');
    const dead = endedPid();
    writeFileSync(join(folder, `.Regal.prcad.${dead}.tmp`), 'halber Stand');
    writeFileSync(join(folder, `.Regal.prcad.${process.pid}.tmp`), 'läuft noch');

    assert.equal(await save(target, 'neuer Stand'), null);
    assert.equal(readFileSync(target, 'utf8'), 'neuer Stand');
    assert.equal(await save(other, 'neu'), null);
    assert.deepEqual(readdirSync(folder).sort(), [`.Regal.prcad.${process.pid}.tmp`, 'Regal.prcad', name].sort());
  });

  test('a folder that does not exist is answered in German', async () => {
    const answer = await save(join(app.home, 'fehlt', 'Regal.prcad'), 'x');
    assert.equal(answer, 'Den Ordner gibt es nicht. Die bisherige Datei ist unverändert.');
  });

  test('the sync key and the web view’s data cannot be overwritten, however the path is spelt', async () => {
    const folders = await app.testCall('folders');
    const sync = join(folders.localData, 'Sync');
    const key = join(sync, 'device-key.pem');
    if (!existsSync(key)) {
      mkdirSync(sync, { recursive: true });
      writeFileSync(key, '-----BEGIN PRIVATE KEY-----\n');
    }
    const before = readFileSync(key);
    const link = join(app.home, 'verweis');
    symlinkSync(sync, link);
    const paths = [
      key,
      `/proc/self/root${key}`,
      join(folders.localData, '.', 'Sync') + '/./device-key.pem',
      folders.localData + '//Sync//device-key.pem',
      join(folders.localData, 'gibt-es-nicht') + '/../Sync/device-key.pem',
      join(link, 'device-key.pem'),
      join(folders.webStorage, 'Local Storage', 'leveldb', 'CURRENT'),
    ];
    for (const path of paths) {
      const answer = await save(path, 'fremd');
      assert.equal(answer, `Zugriff verweigert: „${path}“ liegt nicht im erlaubten Bereich.`, path);
    }
    assert.deepEqual(readFileSync(key), before);
    assert.equal(readlinkSync(link), sync);
  });
});

/** Process ids below `pid`, read from /proc (the web engine's helpers, the kernel). */
function descendants(pid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) found.push(Number(entry), ...descendants(Number(entry)));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

describe('a program killed while it saves', () => {
  test('leaves the old or the complete new file, and the next save clears its temporary file', async (t) => {
    const folder = join(app.home, 'abbruch');
    mkdirSync(folder);
    const target = join(folder, 'Groß.prcad');
    const size = 12 << 20;
    const versions = [0, 1, 2, 3, 4, 5].map((v) => Buffer.alloc(size, 65 + v));
    writeFileSync(target, versions[0]);
    let kills = 0;
    const outcomes = [];
    for (let round = 1; round < versions.length; round++) {
      const started = saveFilled(target, 65 + round, size).catch(() => 'abgebrochen');
      // Kill somewhere in the transfer, the write or the rename.
      await new Promise((resolve) => setTimeout(resolve, 150 + round * 120));
      const processes = [app.pid, ...descendants(app.pid)];
      for (const pid of processes) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
      kills++;
      await started;
      const content = readFileSync(target);
      const leftovers = readdirSync(folder).length - 1;
      outcomes.push(`${versions.findIndex((v) => v.equals(content)) === round ? 'neu' : 'alt'}${leftovers ? '+tmp' : ''}`);
      assert.ok(
        versions.slice(0, round + 1).some((v) => v.equals(content)),
        `round ${round}: the target is neither an old nor the new complete state (${content.length} bytes)`,
      );
      app = await app.restart();
    }
    assert.equal(kills, versions.length - 1);
    t.diagnostic(`after each kill: ${outcomes.join(', ')}`);
    assert.equal(await save(target, 'zuletzt'), null);
    assert.deepEqual(readdirSync(folder), ['Groß.prcad']);
  });
});
