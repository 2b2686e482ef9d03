// A kernel that cannot start: the program runs beside a stand-in kernel that ends at once. The
// workspace shows the start failure as an error toast and stays usable.
import assert from 'node:assert/strict';
import { copyFileSync, chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { test } from 'node:test';

const folder = mkdtempSync(join(tmpdir(), 'quarvel-nokernel-'));
const built = process.env.QUARVEL_BIN ?? resolve(import.meta.dirname, '../build/main/src/shell/quarvel');
copyFileSync(built, join(folder, 'quarvel'));
chmodSync(join(folder, 'quarvel'), 0o755);
// The host looks for the kernel beside itself first.
writeFileSync(join(folder, 'quarvel-kernel'), '#!/bin/sh\nexit 3\n');
chmodSync(join(folder, 'quarvel-kernel'), 0o755);
process.env.QUARVEL_BIN = join(folder, 'quarvel');
const { launchApp } = await import('./harness.mjs');
const { drawLine, entityCount, newDefaultProject, passFirstStart } = await import('./app-helpers.mjs');

test('a kernel that cannot start shows an error toast and the workspace stays usable', async () => {
  const app = await launchApp();
  try {
    await passFirstStart(app);
    await newDefaultProject(app);
    await app.page.waitForSelector('.toast-error', { timeout: 15000 });
    const text = await app.page.textContent('.toast-error');
    assert.ok(text && text.trim().length > 0);
    assert.ok(/Geometriekern|3D-Kern/.test(text), text);
    await app.screenshot('app-kernel-failure-1-toast');
    await drawLine(app);
    assert.equal(await entityCount(app), 1, 'drawing still works');
    await app.screenshot('app-kernel-failure-2-usable');
  } finally {
    await app.dispose();
    rmSync(folder, { recursive: true, force: true });
  }
});
