// End-to-end harness: starts the real `quarvel` under Xvfb and drives its window with Playwright
// over the Chrome DevTools Protocol.
//
// API
//   launchApp(options?) -> Promise<App>
//     options.root      folder for this run's XDG_*, TMPDIR and profile (default: a new temp folder;
//                       pass app.root of an earlier run to start again with the same profile)
//     options.env       extra environment variables (QUARVEL_TEST=1 is always set)
//     options.ready     wait for the page's ready marker (default true)
//     options.timeoutMs time allowed for start-up (default 30000)
//   App
//     page, browser       Playwright Page / Browser (one context, one page; browser.close() only
//                         disconnects)
//     pid, root, port     process id, run folder, remote-debugging port
//     home                the HOME of the run (root/home); XDG folders live below root
//     stderr()            everything the program wrote to standard error so far
//     shell(fn, arg)      page.evaluate(fn, arg) with fn receiving the page's shell interface
//                         (web/base/shell.ts) as first argument: app.shell((s, a) => s.invoke(...), a)
//     testCall(op, args)  a host test hook (see PageBridge::runTest): echo, blob, windowInfo, resize,
//                         requestClose, dialogAnswers {open?, save?}, dialogLog, uploads,
//                         handedOut, emit, folders
//     screenshot(name)    PNG of the page into .artefacts/<name>.png; returns the path
//     waitForExit(ms)     resolves {code, signal} when the process ends (rejects after ms)
//     restart(options?)   stops this run (SIGTERM) and launches again with the same root
//     close()             disconnects, stops the process (SIGTERM, then SIGKILL), keeps root
//     dispose()           close() and remove the root folder
//   runQuarvel({env, root, timeoutMs}) -> Promise<{code, signal, stderr, stdout}>
//     runs the program without Playwright until it ends (for start-up failure tests)
//   artefactsDir, quarvelBinary   paths in use
//   syncPortsOfThisFile() -> Promise<{discovery, first, last}>
//     the sync ports every program of this test file uses (QUARVEL_SYNC_PORTS): free ones chosen
//     once, so that the programs of one file find each other and two suites side by side do not
//
// The page exposes globalThis.__quarvelShell (web/base/shell.ts) and globalThis.__quarvelKernel
// ({createKernelTransport}); it marks itself ready with <html data-quarvel-ready="1">.
// Dialogs in test runs answer presets: env QUARVEL_TEST_OPEN_PATH / QUARVEL_TEST_SAVE_PATH or
// app.testCall('dialogAnswers', {open, save}); otherwise null (cancelled).
// Set QUARVEL_BIN to test another build (default build/main/src/shell/quarvel). One Xvfb per test
// process is started on first use and stopped at exit; every process started here is ended by
// its process id when the test process exits, whatever happened.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { createSocket } from 'node:dgram';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const quarvelBinary = process.env.QUARVEL_BIN ?? join(repo, 'build/main/src/shell/quarvel');
export const artefactsDir = join(repo, '.artefacts');

const started = new Set(); // child processes of this test process, ended at exit
process.on('exit', () => {
  for (const child of started) {
    try {
      process.kill(child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
});

function track(child) {
  started.add(child);
  child.once('exit', () => started.delete(child));
  return child;
}

let xvfb = null;

async function display() {
  if (xvfb) return xvfb;
  xvfb = new Promise((resolveDisplay, reject) => {
    // -displayfd: Xvfb picks a free display number and writes it to the given descriptor.
    const child = track(
      // A layout check of a portrait tablet needs a taller screen than the default.
      spawn('Xvfb', ['-displayfd', '3', '-screen', '0', process.env.QUARVEL_TEST_SCREEN ?? '1920x1080x24', '-nolisten', 'tcp'], {
        stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
      }),
    );
    let text = '';
    child.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      const match = /(\d+)\s/.exec(text);
      if (!match) return;
      // From here on Xvfb must not keep the test process alive; it is ended at exit.
      child.unref();
      child.stdio[3].unref?.();
      child.stderr.unref?.();
      resolveDisplay(`:${match[1]}`);
    });
    child.once('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return xvfb;
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

/** True when `port` can be bound on loopback right now (TCP or UDP). */
function portIsFree(port, udp) {
  return new Promise((resolveFree) => {
    const socket = udp ? createSocket('udp4') : createServer();
    socket.once('error', () => resolveFree(false));
    const done = () => socket.close(() => resolveFree(true));
    if (udp) socket.bind(port, '127.0.0.1', done);
    else socket.listen(port, '127.0.0.1', done);
  });
}

// The program's fixed sync ports would make the sync journeys of two suites run side by side find
// each other's programs, so each test file picks a free discovery port and six server ports after it.
let syncPorts;
export function syncPortsOfThisFile() {
  syncPorts ??= (async () => {
    for (let tries = 0; tries < 50; tries++) {
      const discovery = 20000 + 7 * Math.floor(Math.random() * 5000);
      const ports = { discovery, first: discovery + 1, last: discovery + 6 };
      let free = await portIsFree(discovery, true);
      for (let p = ports.first; free && p <= ports.last; p++) free = await portIsFree(p, false);
      if (free) return ports;
    }
    throw new Error('Keine freien Sync-Ports für den Testlauf gefunden');
  })();
  return syncPorts;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function runFolders(root) {
  const folders = {
    HOME: join(root, 'home'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
    TMPDIR: join(root, 'tmp'),
  };
  for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true, mode: 0o700 });
  return folders;
}

async function environment(root, extra, port) {
  const sync = await syncPortsOfThisFile();
  const env = {
    ...process.env,
    ...runFolders(root),
    DISPLAY: await display(),
    QUARVEL_TEST: '1',
    QUARVEL_SYNC_PORTS: `${sync.discovery},${sync.first}-${sync.last}`,
    QTWEBENGINE_CHROMIUM_FLAGS: '--ignore-gpu-blocklist',
    ...extra,
  };
  delete env.WAYLAND_DISPLAY;
  if (port) env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  return env;
}

function spawnQuarvel(env) {
  if (!existsSync(quarvelBinary)) throw new Error(`${quarvelBinary} fehlt: erst scripts/build ausführen`);
  return track(spawn(quarvelBinary, [], { env, stdio: ['ignore', 'pipe', 'pipe'] }));
}

function exitOf(child) {
  if (child.exitCode !== null || child.signalCode !== null) {
    return Promise.resolve({ code: child.exitCode, signal: child.signalCode });
  }
  return new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
}

/** True when process `pid` holds the socket listening on loopback port `port`. */
function listensOn(pid, port) {
  const hexPort = port.toString(16).toUpperCase().padStart(4, '0');
  const inodes = new Set();
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = '';
    try {
      text = readFileSync(table, 'utf8');
    } catch {
      continue;
    }
    for (const line of text.split('\n').slice(1)) {
      const f = line.trim().split(/\s+/);
      if (f.length > 9 && f[1].endsWith(`:${hexPort}`) && f[3] === '0A') inodes.add(f[9]);
    }
  }
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        const m = /^socket:\[(\d+)\]$/.exec(readlinkSync(`/proc/${pid}/fd/${fd}`));
        return m !== null && inodes.has(m[1]);
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

class PortTakenError extends Error {}

async function waitForEndpoint(port, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null || child.signalCode !== null) throw new Error('quarvel ended during start-up');
    try {
      const response = await fetch(`http://127.0.0.1:${port}/json/version`);
      if (response.ok) {
        // The port was free when it was picked; another program may have taken it since, and
        // its endpoint must not be mistaken for this program's.
        if (!listensOn(child.pid, port)) throw new PortTakenError(`port ${port} answers for another program`);
        return;
      }
    } catch (error) {
      if (error instanceof PortTakenError) throw error;
      // not up yet
    }
    await sleep(100);
  }
  throw new Error('remote debugging endpoint did not come up');
}

async function firstPage(browser, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    for (const context of browser.contexts()) {
      const page = context.pages()[0];
      if (page) return page;
    }
    await sleep(50);
  }
  throw new Error('no page in the window');
}

/** Runs quarvel without Playwright until it ends. */
export async function runQuarvel({ env = {}, root, timeoutMs = 30000 } = {}) {
  const folder = root ?? mkdtempSync(join(tmpdir(), 'quarvel-run-'));
  const child = spawnQuarvel(await environment(folder, env, null));
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.stdout.on('data', (chunk) => (stdout += chunk));
  const timer = setTimeout(() => {
    try {
      process.kill(child.pid, 'SIGKILL');
    } catch {
      // gone
    }
  }, timeoutMs);
  const { code, signal } = await exitOf(child);
  clearTimeout(timer);
  if (!root) rmSync(folder, { recursive: true, force: true });
  return { code, signal, stderr, stdout };
}

/** Starts quarvel in the window and connects Playwright to it. */
export async function launchApp({ root, env = {}, ready = true, timeoutMs = 30000, attempt = 1 } = {}) {
  const folder = root ?? mkdtempSync(join(tmpdir(), 'quarvel-e2e-'));
  const port = await freePort();
  const launchedAt = Date.now();
  const child = spawnQuarvel(await environment(folder, env, port));
  let stderr = '';
  let stopping = false;
  child.stderr.on('data', (chunk) => (stderr += chunk));
  child.stdout.on('data', () => {});
  // A program that fails or is killed while a check still uses it says so, with its last words.
  child.once('exit', (code, signal) => {
    if (!stopping && (signal !== null || code !== 0)) {
      console.error(`quarvel ${child.pid} ended by itself (${signal ?? `exit ${code}`}); stderr:\n${stderr.slice(-4000)}`);
    }
  });
  let browser;
  let page;
  try {
    await waitForEndpoint(port, child, timeoutMs);
    browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
    page = await firstPage(browser, timeoutMs);
    if (ready) {
      await page.waitForFunction(() => document.documentElement.dataset.quarvelReady === '1', null, {
        timeout: timeoutMs,
      });
    }
  } catch (error) {
    stopping = true;
    await stop(child, browser);
    if (error instanceof PortTakenError && attempt < 3) {
      return launchApp({ root: folder, env, ready, timeoutMs, attempt: attempt + 1 });
    }
    throw new Error(`${error.message}\n--- stderr ---\n${stderr}`);
  }

  const app = {
    page,
    browser,
    pid: child.pid,
    root: folder,
    port,
    home: join(folder, 'home'),
    launchedAt,
    stderr: () => stderr,
    shell: (fn, arg) =>
      page.evaluate(
        ([source, value]) => {
          const f = new Function(`return (${source})`)();
          return f(globalThis.__quarvelShell, value);
        },
        [fn.toString(), arg],
      ),
    testCall: (operation, args = {}) =>
      app.shell((s, [op, a]) => s.testCall(op, a), [operation, args]),
    async screenshot(name) {
      mkdirSync(artefactsDir, { recursive: true });
      const path = join(artefactsDir, `${name}.png`);
      await page.screenshot({ path });
      return path;
    },
    waitForExit(ms = 15000) {
      return Promise.race([
        exitOf(child),
        sleep(ms).then(() => {
          throw new Error(`quarvel did not end within ${ms} ms`);
        }),
      ]);
    },
    async close() {
      stopping = true;
      await stop(child, browser);
    },
    async dispose() {
      stopping = true;
      await stop(child, browser);
      rmSync(folder, { recursive: true, force: true });
    },
    async restart(options = {}) {
      stopping = true;
      await stop(child, browser);
      return launchApp({ env, ...options, root: folder });
    },
  };
  return app;
}

/** The process ids below `pid` (the web engine's helpers, the kernel), read from /proc. */
function descendants(pid) {
  const found = [];
  const visit = (id) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${id}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let text = '';
      try {
        text = readFileSync(`/proc/${id}/task/${task}/children`, 'utf8');
      } catch {
        continue;
      }
      for (const kid of text.split(/\s+/).filter(Boolean).map(Number)) {
        found.push(kid);
        visit(kid);
      }
    }
  };
  visit(pid);
  return found;
}

const alive = (pid) => existsSync(`/proc/${pid}`) && !/^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, 'utf8'));

/** Waits until the helpers of an ended program are gone too, so a restart gets its profile free. */
async function helpersGone(pids) {
  const deadline = Date.now() + 8000;
  let left = pids;
  while (left.length > 0 && Date.now() < deadline) {
    await sleep(50);
    left = left.filter((pid) => {
      try {
        return alive(pid);
      } catch {
        return false;
      }
    });
  }
  for (const pid of left) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // gone
    }
  }
}

async function stop(child, browser) {
  // Playwright's disconnect waits for the DevTools socket to finish its closing handshake, which
  // the program does not answer while a project is open (the client then sits out its 30 s close
  // timeout). Ending the program closes the socket at once, so both run together.
  const disconnected = browser ? browser.close().catch(() => {}) : Promise.resolve();
  const helpers = child.exitCode === null && child.signalCode === null ? descendants(child.pid) : [];
  if (child.exitCode === null && child.signalCode === null) {
    try {
      process.kill(child.pid, 'SIGTERM');
    } catch {
      // gone
    }
    const ended = await Promise.race([exitOf(child).then(() => true), sleep(8000).then(() => false)]);
    if (!ended) {
      try {
        process.kill(child.pid, 'SIGKILL');
      } catch {
        // gone
      }
      await exitOf(child);
    }
  }
  await helpersGone(helpers);
  await disconnected;
}

/** True when a command is on the PATH (for optional checks such as xdotool). */
export function hasCommand(name) {
  return spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
}

/** Runs xdotool on the harness's display; returns its trimmed standard output. */
export async function xdotool(...args) {
  const result = spawnSync('xdotool', args, { env: { ...process.env, DISPLAY: await display() }, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${result.stderr}`);
  return result.stdout.trim();
}
