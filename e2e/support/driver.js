'use strict';
// Starts WebKitWebDriver on a free local port and opens one session on the demo app's real
// window. There is one session per driver process, so each test file gets its own pair.
// E2E_APP names the app binary, E2E_DRIVER the WebKitWebDriver binary.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { Builder, By, until } = require('selenium-webdriver');
const { ownHome } = require('./home');

// Before any test starts a program: the process's home of its own (see home.js).
ownHome();

const APP_NAME = 'Ludora Demo';
const STARTUP_MS = 15000;
// Beside the sanitizer reports: the pid of the app the driver started.
const APP_PID_FILE = 'app.pid';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (ctest sets it; see ui/src/ui/shell/CMakeLists.txt)`);
  return value;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitForDriver(url, proc) {
  const deadline = Date.now() + STARTUP_MS;
  while (Date.now() < deadline) {
    if (proc.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${proc.exitCode}`);
    try {
      const res = await fetch(`${url}/status`);
      if (res.ok && (await res.json()).value?.ready) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error('WebKitWebDriver did not answer /status in time');
}

function stopProcess(proc) {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => proc.kill('SIGKILL'), 5000);
    proc.once('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    proc.kill('SIGTERM');
  });
}

// The app is WebKitWebDriver's child; nobody reads its exit status. In a sanitizer build its
// reports go to files instead, and stop() fails when there are any.
function sanitizerEnv(reportDir) {
  const env = { ...process.env };
  for (const name of ['ASAN_OPTIONS', 'UBSAN_OPTIONS']) {
    if (env[name] !== undefined) env[name] = `${env[name] ? `${env[name]}:` : ''}log_path=${reportDir}/${name}`;
  }
  return env;
}

function childPids(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

const alive = (pid) => fs.existsSync(`/proc/${pid}`);

// Whether a process runs (an ended child that nobody has reaped yet is a zombie, state Z).
function running(pid) {
  try {
    return !/^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}

// The driver waits for the app's window with no limit of its own, so an app that ended at
// start (it could not open the display, say) would leave the session's creation waiting. The
// driver starts the app through a shell that writes the app's pid to `pidFile` and becomes the
// app, so even an app that ends at once is seen to. `ended` rejects once it has ended; `stop`
// ends the watch.
function watchApp(pidFile) {
  let timer;
  const ended = new Promise((_, reject) => {
    timer = setInterval(() => {
      const pid = Number(fs.existsSync(pidFile) ? fs.readFileSync(pidFile, 'utf8') : 0);
      if (pid && !running(pid)) {
        clearInterval(timer);
        reject(new Error('the app ended before its session began (its output is above)'));
      }
    }, 50);
  });
  ended.catch(() => {});
  return { ended, stop: () => clearInterval(timer) };
}

// The browser options that start `app` with `args` through that shell.
const launchedWithPid = (pidFile, app, args) => ({
  binary: '/bin/sh',
  args: ['-c', 'printf %s "$$" > "$0" && exec "$@"', pidFile, app, ...args],
});

async function waitForExit(pids, ms) {
  const deadline = Date.now() + ms;
  while (pids.some(alive) && Date.now() < deadline) await sleep(50);
}

// SIGTERM (the app closes its library on it), then SIGKILL for what is left after 5 s.
async function endProcesses(pids) {
  const signal = (name) => pids.filter(alive).forEach((pid) => {
    try {
      process.kill(pid, name);
    } catch {
      // gone meanwhile
    }
  });
  signal('SIGTERM');
  await waitForExit(pids, 5000);
  signal('SIGKILL');
  await waitForExit(pids, 5000);
}

function sanitizerReports(reportDir) {
  const reports = fs.readdirSync(reportDir).filter((f) => f !== APP_PID_FILE)
    .map((f) => fs.readFileSync(path.join(reportDir, f), 'utf8'));
  fs.rmSync(reportDir, { recursive: true, force: true });
  return reports;
}

// Without a display the app cannot open its window, and the driver would wait for it until
// the test's time limit: say so at once instead.
function requireDisplay() {
  const display = process.env.DISPLAY;
  const hint = 'run the real-window tests under xvfb-run -a -s "-screen 0 1280x900x24" (scripts/test does)';
  if (!display) throw new Error(`no display: DISPLAY is not set; ${hint}`);
  // A local X display ":N" listens on its socket; a remote one cannot be checked here.
  const local = /^(?:unix)?:(\d+)(?:\.\d+)?$/.exec(display);
  if (local && !fs.existsSync(`/tmp/.X11-unix/X${local[1]}`)) {
    throw new Error(`no display: nothing listens on DISPLAY=${display}; ${hint}`);
  }
}

// Returns { driver, stop } once the app has mounted its root (an element matching `readyCss`).
// `appName` is the name the app gives WebDriver (its window title); `onSessionRequested` is
// called just before the session (and with it the app) is asked for. `app` is the binary
// (E2E_APP when not given) and `args` what it gets after "--automation"; `env` is added to its
// environment (the driver passes its own on to the app). Fails at once when there is no display.
async function startSession({
  readyCss = '#ui-root > *',
  appName = APP_NAME,
  onSessionRequested = () => {},
  app: appBinary,
  args = [],
  env = {},
} = {}) {
  requireDisplay();
  const app = appBinary || required('E2E_APP');
  const driverBinary = required('E2E_DRIVER');
  const port = await freePort();
  const reportDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ludora-e2e-san-'));
  const proc = spawn(driverBinary, [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', 'inherit', 'inherit'],
    env: { ...sanitizerEnv(reportDir), ...env },
  });
  const url = `http://127.0.0.1:${port}`;
  let driver;
  try {
    await waitForDriver(url, proc);
    onSessionRequested();
    const pidFile = path.join(reportDir, APP_PID_FILE);
    const watch = watchApp(pidFile);
    const session = new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName: appName,
        'webkitgtk:browserOptions': launchedWithPid(pidFile, app, ['--automation', ...args]),
      })
      .build();
    // Once the app has ended, the session's creation fails with the driver's end below.
    session.catch(() => {});
    try {
      driver = await Promise.race([session, watch.ended]);
    } finally {
      watch.stop();
    }
    await driver.wait(until.elementLocated(By.css(readyCss)), STARTUP_MS);
  } catch (err) {
    if (driver) await driver.quit().catch(() => {});
    await stopProcess(proc);
    sanitizerReports(reportDir);
    throw err;
  }
  const apps = childPids(proc.pid);
  return {
    driver,
    // Ends the session, which closes the window; the app then exits by itself. One that does
    // not (the session failed) is ended here: it would keep its window on the display for the
    // next test, and the runner's output open, so that the run waits for it until its time-out.
    async stop() {
      try {
        await driver.quit();
        await waitForExit(apps, 10000);
      } finally {
        await stopProcess(proc);
        await endProcesses(apps.filter(alive));
      }
      const reports = sanitizerReports(reportDir);
      if (reports.length > 0) throw new Error(`the app's sanitizer reports:\n${reports.join('\n')}`);
    },
  };
}

// Where tests leave screenshots; E2E_OUT when set, else a folder beside the tests.
function outputDir() {
  const dir = process.env.E2E_OUT || path.join(__dirname, '..', 'out');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

// The viewport as a PNG in the output folder; returns its path. The DOM can be ahead of what
// is drawn: the shot waits for two frames to be painted first.
async function screenshot(driver, name) {
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
  const file = path.join(outputDir(), `${name}.png`);
  fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
  return file;
}

module.exports = { APP_NAME, startSession, outputDir, screenshot, sleep };
