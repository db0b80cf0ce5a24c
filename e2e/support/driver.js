'use strict';
// Starts WebKitWebDriver on a free local port and opens one session on the demo app's real
// window. There is one session per driver process, so each test file gets its own pair.
// E2E_APP names the app binary, E2E_DRIVER the WebKitWebDriver binary.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { Builder, By, until } = require('selenium-webdriver');

const APP_NAME = 'Ludora Demo';
const STARTUP_MS = 15000;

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

// Returns { driver, stop } once the app has mounted its root (an element matching `readyCss`).
async function startSession({ readyCss = '#ui-root > *' } = {}) {
  const app = required('E2E_APP');
  const driverBinary = required('E2E_DRIVER');
  const port = await freePort();
  const proc = spawn(driverBinary, [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const url = `http://127.0.0.1:${port}`;
  let driver;
  try {
    await waitForDriver(url, proc);
    driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName: APP_NAME,
        'webkitgtk:browserOptions': { binary: app, args: ['--automation'] },
      })
      .build();
    await driver.wait(until.elementLocated(By.css(readyCss)), STARTUP_MS);
  } catch (err) {
    if (driver) await driver.quit().catch(() => {});
    await stopProcess(proc);
    throw err;
  }
  return {
    driver,
    async stop() {
      try {
        await driver.quit();
      } finally {
        await stopProcess(proc);
      }
    },
  };
}

// Where tests leave screenshots; E2E_OUT when set, else a folder beside the tests.
function outputDir() {
  const dir = process.env.E2E_OUT || path.join(__dirname, '..', 'out');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

module.exports = { APP_NAME, startSession, outputDir, sleep };
