'use strict';
// Homes of a test's own. Every window test runs with HOME and the XDG folders in a temporary
// folder made for its process (driver.js takes one when loaded), so the programs it starts read
// none of the runner's settings and leave nothing in the runner's home; the folder is removed
// when the process exits. Each home's default browser is a stand-in that writes down the
// addresses it is given, so no click on a link out of the app starts a real browser.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const HOMEWORK = 'my own homework\n';
const BROWSER_DESKTOP = 'ludora-test-browser.desktop';

// A new home under the system's temporary folder. Returns its folders, `env` (HOME and the XDG
// variables pointing into it) and `opened()`, the addresses given to its browser so far.
function makeHome(prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(home, { recursive: true, force: true }));
  const dirs = {
    config: path.join(home, '.config'),
    data: path.join(home, '.local', 'share'),
    cache: path.join(home, '.cache'),
    state: path.join(home, '.local', 'state'),
    // GLib and D-Bus want it private to the user.
    runtime: path.join(home, 'runtime'),
  };
  for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });

  // GIO picks the browser for http and https from the user's mimeapps.list.
  // Its files sit in a folder of their own, apart from the files a download could leave.
  const browser = path.join(home, '.test-browser');
  fs.mkdirSync(browser);
  const log = path.join(browser, 'opened.txt');
  const script = path.join(browser, 'browser.sh');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(dirs.data, 'applications'));
  fs.writeFileSync(path.join(dirs.data, 'applications', BROWSER_DESKTOP),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\n` +
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n');
  fs.writeFileSync(path.join(dirs.config, 'mimeapps.list'), '[Default Applications]\n' +
    `x-scheme-handler/http=${BROWSER_DESKTOP}\nx-scheme-handler/https=${BROWSER_DESKTOP}\n`);

  return {
    home,
    ...dirs,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: dirs.config,
      XDG_DATA_HOME: dirs.data,
      XDG_CACHE_HOME: dirs.cache,
      XDG_STATE_HOME: dirs.state,
      XDG_RUNTIME_DIR: dirs.runtime,
      // The GL driver's compiled shaders are no one's settings: the test processes of a run share
      // them, as a user's programs do, rather than compile every shader again in each process.
      ...(process.env.E2E_OUT ? { MESA_SHADER_CACHE_DIR: path.join(process.env.E2E_OUT, 'mesa-shader-cache') } : {}),
    },
    opened: () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
    // A stand-in still running may not have written its address yet (a zombie's command line is
    // empty: it has).
    browserRunning: () => fs.readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).some((pid) => {
      try {
        return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(script);
      } catch {
        return false;
      }
    }),
  };
}

let own;
// The home of this process, made at the first call, and set in its environment: everything the
// test starts afterwards (the driver, the app, xdotool, sqlite3) inherits it.
function ownHome() {
  if (!own) {
    own = makeHome('ludora-e2e-home-');
    Object.assign(process.env, own.env);
  }
  return own;
}

// Writes GTK's settings file of a home (`config`: its XDG_CONFIG_HOME) with these settings,
// such as { 'gtk-double-click-time': 2000 }; GTK reads it when a program starts.
function writeGtkSettings(config, settings) {
  const dir = path.join(config, 'gtk-3.0');
  fs.mkdirSync(dir, { recursive: true });
  const lines = Object.entries(settings).map(([name, value]) => `${name} = ${value}\n`);
  fs.writeFileSync(path.join(dir, 'settings.ini'), `[Settings]\n${lines.join('')}`);
}

// A home for one app whose Downloads folder already holds the user's file that a download of
// the same name would replace. Returns makeHome's record with { downloads, savedFiles,
// untouched }: its user-dirs file names the Downloads folder; savedFiles() lists the files of the
// Downloads folder and of the home folder itself with their contents, which stay `untouched`
// while nothing is saved or removed.
function freshHome(prefix) {
  const made = makeHome(prefix);
  const downloads = path.join(made.home, 'Downloads');
  fs.mkdirSync(downloads);
  fs.writeFileSync(path.join(downloads, 'homework.txt'), HOMEWORK);
  fs.writeFileSync(path.join(made.config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const savedFiles = () =>
    [downloads, made.home].flatMap((dir) =>
      fs.readdirSync(dir, { withFileTypes: true })
        .filter((e) => e.isFile())
        .map((e) => [path.join(dir, e.name), fs.readFileSync(path.join(dir, e.name), 'utf8')]));
  return {
    ...made,
    downloads,
    savedFiles,
    untouched: [[path.join(downloads, 'homework.txt'), HOMEWORK]],
  };
}

module.exports = { ownHome, freshHome, writeGtkSettings };
