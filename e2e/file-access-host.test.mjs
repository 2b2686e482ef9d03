// File dialogs, file access and the page database in the real window. The host's test hook answers
// the open and save dialogs with preset paths and logs what the page asked for.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';

let app;
const base = (fn, arg) =>
  app.page.evaluate(
    ([source, value]) => new Function(`return (${source})`)()(globalThis.__quarvelBase, value),
    [fn.toString(), arg],
  );
const lastDialog = async () => (await app.testCall('dialogLog')).at(-1);

before(async () => {
  app = await launchApp();
  await app.page.waitForFunction(() => globalThis.__quarvelBase !== undefined, null, { timeout: 10000 });
});
after(async () => {
  await app?.dispose();
});

const chosen = (f) => f && { bytes: Array.from(f.bytes), path: f.path, fileName: f.fileName };

describe('opening files in the desktop host', () => {
  test('pickProjectToOpen asks the open dialog for one project file and reads it', async () => {
    const path = join(app.home, 'Regal Ölbad.prcad');
    writeFileSync(path, Buffer.from([80, 75, 3, 4, 0, 255]));
    await app.testCall('dialogAnswers', { open: path });
    const file = await base(async (b) => {
      const f = await b.pickProjectToOpen();
      return f && { bytes: Array.from(f.bytes), path: f.path, fileName: f.fileName };
    });
    assert.deepEqual(file, { bytes: [80, 75, 3, 4, 0, 255], path, fileName: 'Regal Ölbad.prcad' });
    const asked = await lastDialog();
    assert.equal(asked.kind, 'open');
    assert.deepEqual(asked.options, { multiple: false, directory: false, filters: [{ name: 'Quarvel-Projekt', extensions: ['prcad'] }] });
  });

  test('readChosenFile uses its own filter, and a cancelled dialog gives null', async () => {
    const path = join(app.home, 'plan.dxf');
    writeFileSync(path, '0\nEOF\n');
    await app.testCall('dialogAnswers', { open: path });
    const file = await base((b) => b.readChosenFile('Zeichnung', ['dxf', 'svg']).then((f) => f && { text: new TextDecoder().decode(f.bytes), fileName: f.fileName }));
    assert.deepEqual(file, { text: '0\nEOF\n', fileName: 'plan.dxf' });
    assert.deepEqual((await lastDialog()).options.filters, [{ name: 'Zeichnung', extensions: ['dxf', 'svg'] }]);
    await app.testCall('dialogAnswers', { open: null });
    assert.equal(await base((b) => b.readChosenFile('Zeichnung', ['dxf'])), null);
  });

  test('readFileAt reads a path and fileExists tells files from missing ones', async () => {
    const path = join(app.home, 'werkzeuge.json');
    writeFileSync(path, '{"format":"pramo-werkzeuge"}');
    const answers = await base(
      async (b, p) => ({
        text: new TextDecoder().decode(await b.readFileAt(p)),
        exists: await b.fileExists(p),
        missing: await b.fileExists(p + '.fehlt'),
        error: await b.readFileAt(p + '.fehlt').then(() => null, (e) => typeof e.message),
      }),
      path,
    );
    assert.deepEqual(answers, { text: '{"format":"pramo-werkzeuge"}', exists: true, missing: false, error: 'string' });
  });
});

describe('saving files in the desktop host', () => {
  test('pickProjectSaveTarget adds the project extension unless it is there in any case', async () => {
    await app.testCall('dialogAnswers', { save: join(app.home, 'Regal') });
    assert.equal(await base((b) => b.pickProjectSaveTarget('Regal')), join(app.home, 'Regal.prcad'));
    const asked = await lastDialog();
    assert.deepEqual(asked.options, { defaultPath: 'Regal', filters: [{ name: 'Quarvel-Projekt', extensions: ['prcad'] }] });
    await app.testCall('dialogAnswers', { save: join(app.home, 'Regal.PRCAD') });
    assert.equal(await base((b) => b.pickProjectSaveTarget('Regal')), join(app.home, 'Regal.PRCAD'));
    await app.testCall('dialogAnswers', { save: null });
    assert.equal(await base((b) => b.pickProjectSaveTarget('Regal')), null);
  });

  test('writeFileAt saves through save_file byte for byte, also under a path with blanks and umlauts', async () => {
    const path = join(app.home, 'Ordner mit Ä & #', 'Regal (2).prcad');
    const { mkdirSync } = await import('node:fs');
    mkdirSync(join(app.home, 'Ordner mit Ä & #'), { recursive: true });
    await base(
      (b, p) => {
        const bytes = new Uint8Array(70000);
        for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) & 0xff;
        return b.writeFileAt(p, bytes);
      },
      path,
    );
    const written = readFileSync(path);
    assert.equal(written.length, 70000);
    assert.ok(written.every((v, i) => v === ((i * 7) & 0xff)));
  });

  test('writeFileAt passes the host’s error on', async () => {
    const message = await base((b) => b.writeFileAt('relativ/kein-absoluter-pfad.prcad', new Uint8Array([1])).then(() => 'resolved', (e) => e.message));
    assert.notEqual(message, 'resolved');
    assert.ok(message.length > 0);
  });

  test('writeChosenFile writes text as UTF-8 with the extension added and gives the path', async () => {
    await app.testCall('dialogAnswers', { save: join(app.home, 'zeichnung') });
    const path = await base((b) => b.writeChosenFile('zeichnung.svg', { name: 'SVG', extension: 'svg' }, '<svg>Maß</svg>'));
    assert.equal(path, join(app.home, 'zeichnung.svg'));
    assert.equal(readFileSync(path, 'utf8'), '<svg>Maß</svg>');
    assert.deepEqual((await lastDialog()).options.filters, [{ name: 'SVG', extensions: ['svg'] }]);
    await app.testCall('dialogAnswers', { save: null });
    assert.equal(await base((b) => b.writeChosenFile('x.svg', { name: 'SVG', extension: 'svg' }, 'x')), null);
    assert.equal(existsSync(join(app.home, 'x.svg')), false);
  });
});

describe('page database in the window engine', () => {
  test('a database of an older version gains the missing stores on open and keeps its data', async () => {
    const result = await base(async (b) => {
      await new Promise((resolve, reject) => {
        const del = indexedDB.deleteDatabase('pramo-cad');
        del.onsuccess = resolve;
        del.onerror = () => reject(del.error);
      });
      await new Promise((resolve, reject) => {
        const open = indexedDB.open('pramo-cad', 1);
        open.onupgradeneeded = () => {
          const store = open.result.createObjectStore('schriften');
          store.put(new Uint8Array([1, 2, 3]).buffer, 'font-1');
        };
        open.onsuccess = () => {
          open.result.close();
          resolve();
        };
        open.onerror = () => reject(open.error);
      });
      await b.putProjectCopy('p-1', new Uint8Array([9, 8, 7]));
      const db = await b.openPageDatabase();
      const stores = [...db.objectStoreNames].sort();
      const version = db.version;
      db.close();
      const font = await b.runStoreRequest('schriften', 'readonly', (s) => s.get('font-1'));
      return { stores, version, font: Array.from(new Uint8Array(font)), copy: Array.from(await b.getProjectCopy('p-1')) };
    });
    assert.deepEqual(result, { stores: ['projekte', 'schriften', 'sicherungen'], version: 3, font: [1, 2, 3], copy: [9, 8, 7] });
  });

  test('the database and the recent list survive a restart of the program', async () => {
    await base(async (b) => {
      await b.putProjectCopy('p-restart', new Uint8Array([4, 2]));
      await b.saveRecentList({ id: 'p-restart', name: 'Regal', path: '/home/ana/Regal.prcad', openedAt: new Date().toISOString(), thumbnail: null, widthMm: 600, depthMm: 400 });
    });
    app = await app.restart();
    await app.page.waitForFunction(() => globalThis.__quarvelBase !== undefined, null, { timeout: 10000 });
    const after = await base(async (b) => ({
      copy: Array.from((await b.getProjectCopy('p-restart')) ?? []),
      recent: b.loadRecentList().map((e) => e.id),
    }));
    assert.deepEqual(after.copy, [4, 2]);
    assert.ok(after.recent.includes('p-restart'));
  });
});
