// Opening a project whose undo history is longer than the program keeps: the newest 1000 steps
// come back, and the user is told how many of how many.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { unzipSync, zipSync } from 'fflate';
import { appForFile, drawLine, newDefaultProject, passFirstStart, waitForToast, withApp } from './app-helpers.mjs';

let app;
appForFile((a) => (app = a), passFirstStart);

test('a file with 1050 undo steps opens with the newest 1000 and says so', async () => {
  const path = join(app.home, 'Verlauf.prcad');
  await newDefaultProject(app);
  await drawLine(app);
  await app.testCall('dialogAnswers', { save: path });
  await app.page.keyboard.press('Control+s');
  await waitForToast(app, /Gespeichert/);

  // The saved history's one step, stored 1050 times under numbered labels.
  const entries = unzipSync(new Uint8Array(readFileSync(path)));
  const history = JSON.parse(new TextDecoder().decode(entries['sync/verlauf.json']));
  assert.equal(history.undo.length, 1);
  history.undo = Array.from({ length: 1050 }, (_, k) => ({ ...history.undo[0], label: `Schritt ${k}` }));
  entries['sync/verlauf.json'] = new TextEncoder().encode(JSON.stringify(history));
  writeFileSync(path, zipSync(entries));

  await app.testCall('dialogAnswers', { open: path });
  await withApp(app, (a) => a.openFile());
  await waitForToast(app, 'Vom Verlauf wurden die letzten 1000 von 1050 Schritten geladen.');
  const labels = await withApp(app, (a) => a.workspace.history().undo.map((u) => u.label));
  assert.equal(labels.length, 1000);
  assert.deepEqual([labels[0], labels.at(-1)], ['Schritt 50', 'Schritt 1049']);
});
