// Helpers for the application's end-to-end tests: waiting for the first-start screens, reaching
// the application object through its test handle, and drawing in the views.
import { after, before } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchApp } from './harness.mjs';

export { sleep };

/** Waits until the splash has gone (the build here holds no video, so its card shows). */
export async function waitForSplashEnd(app) {
  await app.page.waitForFunction(() => document.querySelector('.splash') === null, null, { timeout: 20000 });
}

export async function waitForHandle(app) {
  await app.page.waitForFunction(() => globalThis.__quarvelApp !== undefined, null, { timeout: 10000 });
  await watchToasts(app);
}

/**
 * Keeps a log of every toast the page shows from now on. A toast lives 2.8 s and the stack holds
 * three, so a check that reads the shown toasts after a few other steps misses one on a busy
 * machine; checks ask the log instead. Installed once per page load.
 */
async function watchToasts(app) {
  await app.page.evaluate(() => {
    if (globalThis.__toastsSeen) return;
    const seen = [];
    globalThis.__toastsSeen = seen;
    // A moved toast is added again; each element counts once.
    const noted = new WeakSet();
    const note = (el) => {
      if (noted.has(el)) return;
      noted.add(el);
      seen.push({ text: el.textContent, kind: el.classList.contains('toast-error') ? 'error' : 'info' });
    };
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          // Each toast is appended on its own (a subtree is read after the fact and may hold later ones).
          if (node instanceof Element && node.classList.contains('toast')) note(node);
        }
      }
    }).observe(document.documentElement, { childList: true, subtree: true });
  });
}

/**
 * Skips the splash with its button, as a person in a hurry does (app-start sees it out). Clicked in
 * the page, so that a splash ending by itself at that moment cannot pass the click on to what lies
 * below it.
 */
export async function skipSplash(app) {
  await app.page.evaluate(() => document.querySelector('.splash:not(.closing) .splash-skip')?.click());
  await waitForSplashEnd(app);
}

/** Passes the splash and accepts the notice when it shows. */
export async function passFirstStart(app) {
  await waitForHandle(app);
  await skipSplash(app);
  const welcome = await app.page.$('.welcome-overlay');
  if (welcome) await app.page.click('.welcome-overlay >> text=Los geht’s');
  await app.page.waitForSelector('.welcome-overlay', { state: 'detached' });
}

/** Evaluates fn(app, arg) in the page with the application object. */
export function withApp(app, fn, arg) {
  return app.page.evaluate(
    ([source, value]) => new Function(`return (${source})`)()(globalThis.__quarvelApp.app, value),
    [fn.toString(), arg],
  );
}

/** A new project with the wizard's defaults; with a name, each wizard step is photographed. */
export async function newDefaultProject(app, shots = null) {
  await app.page.keyboard.press('Control+n');
  await app.page.waitForSelector('.wizard');
  if (shots) await app.screenshot(`${shots}-wizard-1`);
  await app.page.click('.wizard >> text=Weiter');
  if (shots) await app.screenshot(`${shots}-wizard-2`);
  await app.page.click('.wizard >> text=Erstellen');
  // The handle is let go at once: kept, it would hold the workspace for as long as the page lives.
  await (await app.page.waitForSelector('.workspace')).dispose();
  await app.page.waitForSelector('.overlay', { state: 'detached' });
}

/** Every workspace the program makes from now on publishes its context as `globalThis.__ws`. */
export async function publishWorkspaceContext(app) {
  await app.page.evaluate(() => {
    const keep = (ctx) => {
      globalThis.__ws = ctx;
      return {};
    };
    const handle = globalThis.__quarvelApp;
    // A build from before workspaces took named pieces (the baseline of a bench) takes an extension.
    if (handle.addWorkspacePiece) handle.addWorkspacePiece({ name: 'test context', build: keep });
    else handle.registerWorkspaceExtension(keep);
  });
}

/**
 * Passes the first start and opens a new project with the wizard's defaults, keeping the
 * workspace's context as `globalThis.__ws` in the page for tests that set up geometry or read the
 * document directly.
 */
export async function newProjectWithContext(app) {
  await passFirstStart(app);
  await publishWorkspaceContext(app);
  await newDefaultProject(app);
  await app.page.waitForFunction(() => globalThis.__ws !== undefined);
}

/**
 * One program for all of a test file's tests: started before them and readied by `ready` (a new
 * project with the workspace's context as `globalThis.__ws`, unless told otherwise), handed to
 * `use` as soon as it runs so that it is ended after the tests even when getting ready failed.
 */
export function appForFile(use, ready = newProjectWithContext) {
  let app;
  before(async () => {
    app = await launchApp();
    use(app);
    await ready(app);
  });
  after(async () => {
    await app?.dispose();
  });
}

/** Passes the first start, switches to the touch interface and passes the first start again. */
export async function switchToTouchInterface(app) {
  await passFirstStart(app);
  await app.page.evaluate(() => localStorage.setItem('pramo.cad.uiMode', JSON.stringify('tablet')));
  await app.page.evaluate(() => location.reload());
  await app.page.waitForFunction(() => document.documentElement.dataset.quarvelReady === '1' && globalThis.__quarvelApp !== undefined, null, {
    timeout: 20000,
  });
  await passFirstStart(app);
}

/** Types a line into the command line and enters it. */
export async function enterCommandLine(app, text) {
  await app.page.fill('.cmd-input', text);
  await app.page.press('.cmd-input', 'Enter');
}

/** Waits until the page has drawn two frames: layout and resize observers have run by then. */
export function nextFrames(app) {
  return app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/** Waits until the views have drawn what the document now holds (kernel idle, two frames). */
export async function settledViews(app) {
  await app.page.waitForFunction(() => document.querySelector('.busy') === null, null, { timeout: 30000 });
  await app.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await sleep(300);
}

/** The centre of view slot `slot` and a point offset from it, in page coordinates. */
export async function slotPoint(app, slot, dx = 0, dy = 0) {
  return app.page.evaluate(
    ([s, x, y]) => {
      const frames = document.querySelectorAll('.vp-frame');
      const r = frames[s].getBoundingClientRect();
      return { x: r.left + r.width / 2 + x, y: r.top + r.height / 2 + y };
    },
    [slot, dx, dy],
  );
}

/** What the command line shows now, for messages of failed waits. */
const commandLineState = (app) =>
  app.page.evaluate(() => {
    const line = document.querySelector('.cmdline');
    return line ? `${line.className}: „${line.querySelector('.cmd-prompt')?.textContent}“ ${line.querySelector('.cmd-hint')?.textContent ?? ''}` : 'keine Befehlszeile';
  });

async function waitOrExplain(app, what, wait) {
  try {
    await wait;
  } catch (error) {
    throw new Error(`${what}: ${error.message.split('\n')[0]}; Befehlszeile ${await commandLineState(app).catch(() => '?')}`);
  }
}

/** Waits until the command line asks for something whose prompt contains `text`. */
export async function waitForPrompt(app, text, timeout = 30000) {
  await waitOrExplain(
    app,
    `Warten auf „${text}“`,
    app.page.waitForFunction((t) => document.querySelector('.cmdline.running .cmd-prompt')?.textContent.includes(t), text, { timeout }),
  );
}

/** Waits until no command runs. */
export async function waitForIdle(app, timeout = 30000) {
  await waitOrExplain(
    app,
    'Warten auf das Ende des Befehls',
    app.page.waitForFunction(() => document.querySelector('.cmdline') !== null && !document.querySelector('.cmdline.running'), null, { timeout }),
  );
}

/**
 * Starts `Linie` from the command line and clicks two points in the top view. Each step waits for
 * the state the previous one leads to (the prompt for the next point, then the new entity and the
 * end of the command), so a busy machine makes it slower, never lose a step.
 */
export async function drawLine(app, from = [-120, 40], to = [80, -30]) {
  const page = app.page;
  const before = await entityCount(app);
  await page.mouse.move(...Object.values(await slotPoint(app, 0, 0, 0)));
  await page.fill('.cmd-input', 'Linie');
  await page.press('.cmd-input', 'Enter');
  await waitForPrompt(app, 'Startpunkt der Linie');
  for (const [[dx, dy], next] of [[from, 'Endpunkt der Linie'], [to, null]]) {
    const p = await slotPoint(app, 0, dx, dy);
    await page.mouse.move(p.x, p.y);
    await page.mouse.click(p.x, p.y);
    if (next) await waitForPrompt(app, next);
  }
  await waitOrExplain(
    app,
    'Warten auf die Linie',
    page.waitForFunction((n) => globalThis.__quarvelApp.app.doc?.drawing.entities.length > n, before, { timeout: 30000 }),
  );
  await waitForIdle(app);
  // The new line is selected; Escape clears that, as a person would before going on.
  await page.keyboard.press('Escape');
}

export const entityCount = (app) => withApp(app, (a) => a.doc?.drawing.entities.length ?? -1);

/** The toasts shown since the page came up, oldest first: `{ text, kind }`. */
export async function toastsSeen(app) {
  const seen = await app.page.evaluate(() => globalThis.__toastsSeen ?? null);
  if (seen === null) throw new Error('Toasts werden nicht mitgeschrieben: erst waitForHandle oder passFirstStart aufrufen');
  return seen;
}

/** Waits until a toast with exactly this text (or matching this pattern) has been shown. */
export async function waitForToast(app, text, { timeout = 30000 } = {}) {
  await toastsSeen(app);
  const [source, flags, exact] = text instanceof RegExp ? [text.source, text.flags, false] : [text, '', true];
  try {
    await app.page.waitForFunction(
      ([source, flags, exact]) => globalThis.__toastsSeen.some((t) => (exact ? t.text === source : new RegExp(source, flags).test(t.text))),
      [source, flags, exact],
      { timeout },
    );
  } catch (error) {
    const seen = (await toastsSeen(app)).map((t) => t.text).join(' | ');
    throw new Error(`Kein Toast „${text}“ gezeigt; gezeigt wurden: ${seen || 'keine'}`, { cause: error });
  }
}

/**
 * Starts a program whose sync is switched on and has found its own address; `apps` collects it
 * for the test file's clean-up.
 */
export async function startedWithSync(apps, name) {
  const app = await launchApp({ env: { HOSTNAME: name, COMPUTERNAME: '' } });
  apps.push(app);
  await passFirstStart(app);
  await app.page.waitForFunction(() => globalThis.__quarvelSync !== undefined, null, { timeout: 10000 });
  await app.page.evaluate(() => globalThis.__quarvelSync.setEnabled(true));
  await app.page.waitForFunction(() => globalThis.__quarvelSync.me !== null, null, { timeout: 10000 });
  return app;
}

/**
 * Runs in the page (pass it to page.evaluate): adds `count` free-hand strokes of 120 points (or
 * `[from, count]`: the strokes from number `from` on) over the field, each with its own pressure run, in steps of a thousand, to the workspace's document
 * published as `__ws`, and clears the selection.
 */
export function addFreehandStrokes(spec) {
  const [from, count] = typeof spec === 'number' ? [0, spec] : spec;
  const { doc } = globalThis.__ws;
  const plane = { kind: 'xy', offset: 0 };
  for (let s = from; s < from + count; s += 1000) {
    const requests = [];
    for (let i = s; i < Math.min(from + count, s + 1000); i++) {
      const x = (i * 37) % 1000;
      const y = (i * 53) % 600;
      const points = Array.from({ length: 120 }, (_, j) => [x + j * 0.4, y + Math.sin(j / 8 + i) * 6]);
      requests.push({
        curve: { type: 'polyline', points, closed: false },
        plane,
        sketch: { brush: 'felt', color: '#203040', opacity: 0.9, width: 1.2, pressure: points.map((_, j) => 0.3 + ((i + j) % 10) / 20) },
      });
    }
    doc.addEntities(requests, 'Striche');
  }
  doc.clearSelection();
}
