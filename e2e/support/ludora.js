'use strict';
// Drives the ludora executable in its real window: the session, the native folder dialog
// (through xdotool, as a person would), the library folder's databases and screenshots.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { By, until } = require('selenium-webdriver');
const { startSession, screenshot, sleep } = require('./driver');
const { xdotool, visibleWindows, answerFolderDialog } = require('./x11');

const APP_NAME = 'Ludora';
const WAIT_MS = 10000;

// Opens a session; resolves once the first screen shows its navigation links. `startupMs`:
// from asking the driver for the session (which starts the app) to then. `app` and `args` as
// for startSession; without a --dictionary-address of their own, the program takes the local
// dictionary.
async function startLudora({ app, args = [] } = {}) {
  const ownDictionary = args.some((arg) => arg.startsWith('--dictionary-address='));
  const dictionaryArgs = ownDictionary ? [] : [`--dictionary-address=${(await localDictionary()).base}`];
  let asked;
  const session = await startSession({
    appName: APP_NAME,
    readyCss: '#ui-root a[href="/"]',
    ...(app ? { app } : {}),
    args: [...args, ...dictionaryArgs],
    onSessionRequested: () => {
      asked = process.hrtime.bigint();
    },
  });
  return { ...session, startupMs: Number(process.hrtime.bigint() - asked) / 1e6 };
}

// The folder dialog has no title: it is the window that shows up after `open` ran.
async function withDialog(open, act) {
  const before = visibleWindows();
  await open();
  const deadline = Date.now() + WAIT_MS;
  let dialog;
  while (!dialog && Date.now() < deadline) {
    dialog = [...visibleWindows()].find((id) => !before.has(id));
    if (!dialog) await sleep(50);
  }
  if (!dialog) throw new Error('no folder dialog appeared');
  xdotool('windowfocus', '--sync', dialog);
  await act(dialog);
  const gone = Date.now() + WAIT_MS;
  while (visibleWindows().has(dialog)) {
    if (Date.now() > gone) throw new Error('the folder dialog stayed open');
    await sleep(50);
  }
}

const cancelDialog = (open) => withDialog(open, async () => xdotool('key', 'Escape'));

// The location entry completes what is typed inline (a trailing "/", or the one folder inside,
// such as an existing library's .vantu); answerFolderDialog drops it before Return.
const chooseFolder = (open, folder) => withDialog(open, (dialog) => answerFolderDialog(dialog, folder));

// Rows of a query on one of the library folder's databases, each a list of columns.
function query(folder, db, sql) {
  const out = execFileSync('sqlite3', ['-readonly', '-separator', '\t', path.join(folder, '.vantu', db), sql], {
    encoding: 'utf8',
  });
  return out.split('\n').filter(Boolean).map((line) => line.split('\t'));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Helpers bound to one driver.
function pageHelpers(driver) {
  const find = (css) => driver.wait(until.elementLocated(By.css(css)), WAIT_MS);
  const buttonNamed = (label) => driver.wait(until.elementLocated(By.xpath(`//button[normalize-space()="${label}"]`)), WAIT_MS);
  const buttonsNamed = (label) => driver.findElements(By.xpath(`//button[normalize-space()="${label}"]`));
  // The address of the dictionary's frame: each text typed gets a new frame, so an element
  // found earlier may be gone.
  const frameSrc = () =>
    driver.executeScript('return document.querySelector("#ui-root iframe")?.getAttribute("src") ?? null;');
  const linkTexts = async () => Promise.all((await driver.findElements(By.css('#ui-root a'))).map((a) => a.getText()));
  // [revealed?, marked right?] for each example row of the exercise on screen.
  const exampleStates = () =>
    driver.executeScript(`
      return [...document.querySelectorAll('#ui-root .border-t-2 > div')].map((row) => {
        const buttons = [...row.querySelectorAll('button')].map((b) => b.textContent.trim());
        return [!buttons.includes('Reveal example'), buttons.includes('✓')];
      });`);
  // Resolves once a newly prepared exercise shows: examples, all hidden and unmarked.
  const waitForFreshExercise = () =>
    driver.wait(async () => {
      const states = await exampleStates();
      return states.length > 0 && states.every(([shown, right]) => !shown && !right);
    }, WAIT_MS, 'no new exercise was shown');
  // The innermost elements whose text holds `text`: a course link whose address the sanitizer
  // refused is left as its text, in no element of its own, so a click there goes to what holds it.
  const shownAs = (text) =>
    driver.findElements(By.xpath(
      `//*[contains(normalize-space(), "${text}") and not(*[contains(normalize-space(), "${text}")])]`));
  return { find, buttonNamed, buttonsNamed, frameSrc, linkTexts, shownAs, exampleStates, waitForFreshExercise };
}

// One running program (`app`, with `args`) with its library opened in a fresh folder, on the
// first exercise; `closeLibrary` stops it and removes the folder.
async function openLibrary({ app, args, prefix = 'ludora-' } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const session = await startLudora({ app, args });
  const { driver } = session;
  const page = pageHelpers(driver);
  await driver.findElement(By.linkText('Practice')).click();
  await chooseFolder(async () => (await page.buttonNamed('Select folder')).click(), folder);
  await page.buttonNamed('Next lesson');
  return { session, driver, page, folder };
}

async function closeLibrary(opened) {
  if (!opened) return;
  try {
    await opened.session.stop();
  } finally {
    fs.rmSync(opened.folder, { recursive: true, force: true });
  }
}

// The program's dictionary in every test: a local page server in place of the online one, so
// that no test reaches past the machine. /wiki/WORD answers with a page that names WORD. Started
// at the first call, once for the process; `base` is its address and `requests` the paths asked
// for, in order.
let dictionary;
async function localDictionary() {
  if (dictionary) return dictionary;
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const word = decodeURIComponent(req.url.replace(/^\/wiki\//, '')).replace(/[<>&]/g, '');
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' })
      .end(`<!DOCTYPE html><html><body><h1>The local dictionary's page of "${word}"</h1></body></html>`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.unref();  // it ends with the test's process
  dictionary = { base: `http://127.0.0.1:${server.address().port}/wiki/`, requests };
  return dictionary;
}

module.exports = {
  APP_NAME,
  WAIT_MS,
  startLudora,
  cancelDialog,
  chooseFolder,
  query,
  screenshot,
  pageHelpers,
  openLibrary,
  closeLibrary,
  localDictionary,
  median,
  sleep,
};
