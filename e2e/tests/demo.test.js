'use strict';
// The demo app in its real window, driven through WebKitWebDriver: one session for the file.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By, until } = require('selenium-webdriver');
const { APP_NAME, startSession, outputDir, sleep } = require('../support/driver');
const png = require('../support/png');

const WAIT_MS = 5000;

describe('the demo app in the real window', () => {
  let session;
  let driver;

  const find = (css) => driver.wait(until.elementLocated(By.css(css)), WAIT_MS);
  const textOf = async (css) => (await find(css)).getText();
  const waitForText = async (css, want) => {
    const el = await find(css);
    await driver.wait(until.elementTextIs(el, want), WAIT_MS, `${css} never read "${want}"`);
  };
  const path_ = () => driver.executeScript('return location.pathname + location.search + location.hash;');

  before(async () => {
    session = await startSession({ readyCss: '#increment' });
    driver = session.driver;
  });
  after(async () => {
    if (session) await session.stop();
  });

  test('the page is titled with the app name', async () => {
    assert.equal(await driver.getTitle(), APP_NAME);
  });

  test('assets are served from the binary', async () => {
    // The demo's style sheet colours the counter.
    assert.equal(await (await find('#count')).getCssValue('color'), 'rgb(0, 128, 0)');
  });

  test('clicks update the counter', async () => {
    assert.equal(await textOf('#count'), 'Count: 0');
    const button = await find('#increment');
    for (let i = 0; i < 3; i++) await button.click();
    await waitForText('#count', 'Count: 3');
  });

  test('typing reaches the handler with the whole value', async () => {
    const input = await find('#name');
    assert.equal(await textOf('#greeting'), 'Nobody to greet yet');
    await input.sendKeys('Ada Lovelace');
    await waitForText('#greeting', 'Hello, Ada Lovelace!');
    // Characters outside ASCII arrive whole (those outside the basic plane are dropped by the
    // driver's typing, so none are used here).
    await input.clear();
    await input.sendKeys('Zoë');
    await waitForText('#greeting', 'Hello, Zoë!');
    assert.equal(await input.getAttribute('value'), 'Zoë');
  });

  test('after its handler a checkbox shows what the render says', async () => {
    const follows = await find('#follows');
    const stays = await find('#stays');
    await follows.click();
    await waitForText('#choices', 'Ticked');
    assert.equal(await follows.isSelected(), true);
    // The click ticks it in the page; its handler leaves the signal alone, so the tick goes.
    await stays.click();
    await driver.wait(async () => !(await stays.isSelected()), WAIT_MS, 'a tick the model does not have stayed');
    await follows.click();
    await waitForText('#choices', 'Not ticked');
    assert.equal(await follows.isSelected(), false);
    assert.equal(await stays.isSelected(), false);
  });

  test('links navigate between the routes and history goes back', async () => {
    await (await driver.findElement(By.linkText('Second page'))).click();
    await waitForText('h1', 'Second page');
    assert.equal(await path_(), '/second');
    // The route's own title while it shows, the app's name again when it goes.
    await driver.wait(async () => (await driver.getTitle()) === 'Second page', WAIT_MS, 'the title never changed');
    assert.equal((await driver.findElements(By.css('#count'))).length, 0, 'the home route left the tree');
    assert.equal(await textOf('#raw em'), 'Raw');

    await driver.navigate().back();
    await waitForText('h1', 'Home');
    assert.equal(await path_(), '/');
    await driver.wait(async () => (await driver.getTitle()) === APP_NAME, WAIT_MS, 'the title was not restored');
    // Leaving the route dropped its local state.
    assert.equal(await textOf('#count'), 'Count: 0');
  });

  test('a reload keeps the app: the count, the typed name, and clicks still answer', async () => {
    const count = (text) => Number(text.replace('Count: ', ''));
    const button = await find('#increment');
    const start = count(await textOf('#count'));
    await button.click();
    await button.click();
    await waitForText('#count', `Count: ${start + 2}`);
    const input = await find('#name');
    await input.clear();
    await input.sendKeys('Grace');
    await waitForText('#greeting', 'Hello, Grace!');

    await driver.navigate().refresh();
    await waitForText('#count', `Count: ${start + 2}`);
    await waitForText('#greeting', 'Hello, Grace!');
    assert.equal(await (await find('#name')).getAttribute('value'), 'Grace');
    assert.equal(await driver.getTitle(), APP_NAME);
    assert.equal(await (await find('#count')).getCssValue('color'), 'rgb(0, 128, 0)', 'the style sheet is back in the head');
    await (await find('#increment')).click();
    await waitForText('#count', `Count: ${start + 3}`);
  });

  test('links out of the app open outside it, and the window stays', async () => {
    await (await find('#external')).click();
    await waitForText('#opened', 'Opened https://example.invalid/page');
    await (await find('#external-blank')).click();
    await waitForText('#opened', 'Opened https://example.invalid/new');
    assert.equal(await path_(), '/');
    assert.match(await driver.getCurrentUrl(), /^ludora:\/\/app\//);
    // A script's click is no user's: nothing opens.
    await driver.executeScript("document.getElementById('external').click();");
    await sleep(300);
    assert.equal(await textOf('#opened'), 'Opened https://example.invalid/new');
  });

  test('a reload at a route path is served the page and mounts that route', async () => {
    await driver.get('ludora://app/second?from=reload#top');
    await waitForText('h1', 'Second page');
    await driver.get('ludora://app/');
    await waitForText('h1', 'Home');
  });

  test('an unknown path shows the router error', async () => {
    await driver.get('ludora://app/no/such/page');
    assert.match(await textOf('.ui-route-error'), /no\/such\/page/);
    await driver.get('ludora://app/');
    await waitForText('h1', 'Home');
  });

  test('an error thrown in a handler is shown and can be dismissed', async () => {
    await (await find('#fail')).click();
    await waitForText('.ui-error-message', 'The demo broke on purpose');
    await (await find('.ui-error-dismiss')).click();
    await driver.wait(async () => (await driver.findElements(By.css('.ui-error'))).length === 0, WAIT_MS);
    await find('#increment');
  });

  test('embedded content can neither post events nor lead the window away', async () => {
    await (await find('#increment')).click();
    const before = await textOf('#count');
    await (await find('#embed')).click();
    const forger = await find('#forger');
    await driver.wait(async () => (await forger.getAttribute('data-outcome')) !== null, WAIT_MS,
      'the page script never ran');
    assert.equal(await forger.getAttribute('data-outcome'), 'blocked');
    await driver.switchTo().frame(await find('#forger-frame'));
    try {
      const body = await find('body');
      await driver.wait(async () => (await body.getText()) !== '', WAIT_MS, 'the frame script never ran');
      assert.equal(await body.getText(), 'blocked');
    } finally {
      await driver.switchTo().defaultContent();
    }
    // A click still reaches the app, and the forged ones did not.
    await (await find('#increment')).click();
    const count = (text) => Number(text.replace('Count: ', ''));
    await waitForText('#count', `Count: ${count(before) + 1}`);

    // A link in embedded content leads out of the app, not the window away.
    await (await find('#away')).click();
    await waitForText('#opened', 'Opened https://example.invalid/');
    assert.equal(await path_(), '/');
    assert.match(await driver.getCurrentUrl(), /^ludora:\/\/app\//);
    // A frame loads its page, and its link for a new window opens outside too.
    await driver.switchTo().frame(await find('#link-frame'));
    try {
      await (await find('#frame-blank')).click();
    } finally {
      await driver.switchTo().defaultContent();
    }
    await waitForText('#opened', 'Opened https://example.invalid/from-frame');
    await (await find('#increment')).click();
    await waitForText('#count', `Count: ${count(before) + 2}`);
  });

  // The native dialog is no web content: xdotool drives it (there is no window manager, so it
  // sits at 0,0 over the window). `type` takes the rest of its command line as text, so each
  // step is its own call.
  const xdotool = (...args) => execFileSync('xdotool', args, { timeout: WAIT_MS, encoding: 'utf8' });
  const focusDialog = () => {
    const id = xdotool('search', '--sync', '--onlyvisible', '--name', 'Choose a folder').trim().split('\n')[0];
    xdotool('windowfocus', '--sync', id);
  };
  const dialogShown = () => {
    try {
      xdotool('search', '--onlyvisible', '--name', 'Choose a folder');
      return true;
    } catch {
      return false;  // xdotool exits non-zero when no window matches
    }
  };

  test('the folder picker is the native dialog, cancelled or answered', async () => {
    // A space in the path, but ASCII only: xdotool drops a non-ASCII letter now and then here
    // (its scratch key mapping races the dialog).
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ludora e2e folder-'));
    try {
      await (await find('#pick')).click();
      focusDialog();
      xdotool('key', 'Escape');
      await driver.wait(() => !dialogShown(), WAIT_MS, 'the dialog stayed open');
      assert.equal(await textOf('#folder'), 'No folder chosen');

      await (await find('#pick')).click();
      focusDialog();
      xdotool('key', 'ctrl+l');
      xdotool('type', folder);
      // The first Return may only take the entry's completion (a trailing "/").
      for (let i = 0; i < 3 && dialogShown(); i++) {
        xdotool('key', 'Return');
        await sleep(200);
      }
      await waitForText('#folder', `Folder: ${folder}`);
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });

  test('a screenshot shows the rendered window', async () => {
    const button = await find('#increment');
    const bytes = Buffer.from(await driver.takeScreenshot(), 'base64');
    fs.writeFileSync(path.join(outputDir(), 'demo.png'), bytes);
    const image = png.decode(bytes);
    const viewport = await driver.executeScript('return [window.innerWidth, window.innerHeight];');
    assert.deepEqual([image.width, image.height], viewport);
    // The button's label is drawn: its box holds more than a flat fill.
    const box = await button.getRect();
    assert.ok(png.coloursIn(image, box).size > 8, 'the button area is blank');
  });
});
