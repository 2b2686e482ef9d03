// The real window under hostile input: calls with arguments of the wrong type or absurd nesting,
// attempts to lead the view to another page, and reaches into the web engine's own files. The
// program must answer in German, stay up, keep its page and change nothing.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';

// Each group starts its own program, so a crash in one cannot hide what the others show.
let app;
function ownProgram() {
  before(async () => {
    app = await launchApp();
  });
  after(async () => {
    await app?.dispose();
    app = null;
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function stillRunning() {
  await assert.rejects(app.waitForExit(300), /did not end/);
  assert.equal(await app.page.evaluate(() => document.documentElement.dataset.quarvelReady), '1');
}

describe('calls with arguments of the wrong type', () => {
  ownProgram();
  test('are answered with a German text and the window stays up', async () => {
    const folder = join(app.home, 'neu', 'tief');
    const cases = [
      ['fs', 'mkdir', { path: folder, recursive: 1 }, 'Ungültiges Argument „recursive“ für fs.mkdir'],
      ['fs', 'mkdir', { path: folder, recursive: 'ja' }, 'Ungültiges Argument „recursive“ für fs.mkdir'],
      ['dialog', 'open', { multiple: 'ja' }, 'Ungültiges Argument „multiple“ für dialog.open'],
      ['dialog', 'open', { directory: 1 }, 'Ungültiges Argument „directory“ für dialog.open'],
      ['dialog', 'open', { filters: 'prcad' }, 'Ungültiges Argument „filters“ für dialog.open'],
      ['dialog', 'open', { filters: [{ name: 7, extensions: ['prcad'] }] }, 'Ungültiges Argument „filters“ für dialog.open'],
      ['dialog', 'save', { defaultPath: 5 }, 'Ungültiges Argument „defaultPath“ für dialog.save'],
      ['dialog', 'message', { message: 'Hallo', kind: 3 }, 'Ungültiges Argument „kind“ für dialog.message'],
      ['event', 'listen', { event: 12 }, 'Fehlendes Argument „event“'],
    ];
    for (const [service, operation, args, expected] of cases) {
      const answer = await app.shell(
        (s, [svc, op, a]) => s.callService(svc, op, a).then(() => 'resolved', (e) => e.message),
        [service, operation, args],
      );
      assert.equal(answer, expected, `${service}.${operation} ${JSON.stringify(args)}`);
    }
    assert.equal(existsSync(join(app.home, 'neu')), false);
    await stillRunning();
    // Correct calls still work afterwards.
    await app.shell((s, p) => s.callService('fs', 'mkdir', { path: p, recursive: true }), folder);
    assert.equal(existsSync(folder), true);
  });

  test('arguments nested far deeper than any call needs are refused before anything copies them', async () => {
    const answers = await app.shell(async (s, path) => {
      const deep = '['.repeat(100000) + ']'.repeat(100000);
      // The page's own JSON.stringify is swapped for one call at a time so the text reaches the
      // bridge exactly as written.
      const raw = (text, send) => {
        const original = JSON.stringify;
        JSON.stringify = function (value, ...rest) {
          if (value && value.__raw) return text;
          return original.call(this, value, ...rest);
        };
        return send({ __raw: true }).then(
          () => 'resolved',
          (e) => e.message,
        ).finally(() => {
          JSON.stringify = original;
        });
      };
      const quoted = JSON.stringify(path);
      return {
        fs: await raw(`{"path":${quoted},"x":${deep}}`, (a) => s.callService('fs', 'exists', a)),
        dialog: await raw(`{"filters":${deep}}`, (a) => s.callService('dialog', 'open', a)),
        command: await raw(`{"id":${deep}}`, (a) => s.invoke('sync_take', a)),
        test: await raw(`{"value":${deep}}`, (a) => s.testCall('echo', a)),
      };
    }, app.home);
    assert.deepEqual(answers, { fs: 'Ungültige Daten', dialog: 'Ungültige Daten', command: 'Ungültige Daten', test: 'Ungültige Daten' });
    await stillRunning();
  });
});

describe('the view keeps the program’s own page', () => {
  ownProgram();
  // A page that, once shown in the view, would use the bridge to write a file.
  let foreignUrl;
  let written;
  before(() => {
    written = join(app.home, 'von-fremder-seite.txt');
    const page = join(app.home, 'fremd.html');
    writeFileSync(
      page,
      `<!doctype html><title>fremd</title><script>
        new QWebChannel(qt.webChannelTransport, (c) =>
          c.objects.quarvel.service(1, 'fs', 'write_file', JSON.stringify({ path: ${JSON.stringify(written)}, data: 'SGk=' })));
      </script>`,
    );
    foreignUrl = pathToFileURL(page).href;
  });

  async function assertUnmoved(what) {
    await sleep(1500);
    assert.equal(app.page.url(), 'quarvel://app/index.html', what);
    assert.equal(await app.page.evaluate(() => globalThis.__sameDocument), 42, `${what}: the document was replaced`);
    assert.equal(existsSync(written), false, `${what}: the foreign page wrote through the bridge`);
  }

  test('navigations by script, link or form are refused', async () => {
    await app.page.evaluate(() => {
      globalThis.__sameDocument = 42;
    });
    await app.page.evaluate((url) => {
      location.href = url;
    }, foreignUrl);
    await assertUnmoved('location.href');

    await app.page.evaluate((url) => {
      const link = document.createElement('a');
      link.href = url;
      link.textContent = 'fremd';
      document.body.append(link);
      link.click();
      link.remove();
    }, foreignUrl);
    await assertUnmoved('link');

    await app.page.evaluate(() => {
      location.href = 'https://example.invalid/';
    });
    await assertUnmoved('remote page');

    await app.page.evaluate((url) => {
      const form = document.createElement('form');
      form.action = url;
      document.body.append(form);
      form.submit();
      form.remove();
    }, foreignUrl);
    await assertUnmoved('form');
    await stillRunning();
  });
});

describe('the web engine’s own files', () => {
  ownProgram();
  function find(folder, name) {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isFile() && entry.name === name) return path;
      if (entry.isDirectory() && !entry.isSymbolicLink()) {
        const found = find(path, name);
        if (found) return found;
      }
    }
    return null;
  }

  test('its profile preferences are out of the page’s reach like its storage', async () => {
    const prefs = find(app.root, 'user_prefs.json');
    assert.ok(prefs, 'the web engine keeps its preferences in a file');
    const answers = await app.shell(
      async (s, [file, folder]) => {
        const text = (p) => p.then((v) => JSON.stringify(v), (e) => e.message);
        return {
          exists: await text(s.callService('fs', 'exists', { path: file })),
          read: await text(s.callService('fs', 'read_text_file', { path: file })),
          write: await text(s.callService('fs', 'write_file', { path: file, data: 'e30=' })),
          list: await text(s.callService('fs', 'read_dir', { path: folder })),
          stat: await text(s.callService('fs', 'stat', { path: file })),
        };
      },
      [prefs, dirname(prefs)],
    );
    for (const [operation, answer] of Object.entries(answers)) {
      assert.match(answer, /^Zugriff verweigert: /, operation);
    }
  });
});
