// The wheels' labels and buttons in the real window. The tool wheel is opened with the middle button
// near every corner and in the middle of the views, at the usual and at the smallest window size,
// closed and with each category open: every label is drawn whole, inside its own round button and
// the window, apart from every other label and not covered by another part of the wheel; every
// button, the hub's quick and half buttons included, lies inside the window and takes a press at its
// centre. The same on the touch interface: ws-wheels-labels-touch-*.test.mjs.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchApp } from './harness.mjs';
import { newDefaultProject, passFirstStart } from './app-helpers.mjs';
import { checkToolWheelAt, placesInViews, resize, sizes, useApp } from './wheel-label-checks.mjs';

let app;
const page = () => app.page;

describe('desktop interface', () => {
  before(async () => {
    app = await launchApp();
    useApp(app);
    await passFirstStart(app);
    await newDefaultProject(app);
  });
  after(async () => {
    await app?.dispose();
  });

  for (const [width, height] of sizes) {
    test(`tool-wheel labels and buttons in the corners and the middle of the views at ${width} x ${height}`, async () => {
      await resize(width, height);
      const views = await page().$eval('.vp', (e) => JSON.parse(JSON.stringify(e.getBoundingClientRect())));
      const found = [];
      for (const [where, x, y] of placesInViews(views)) found.push(...(await checkToolWheelAt(`${width}-${where}`, x, y)));
      assert.deepEqual(found, []);
    });
  }
});
