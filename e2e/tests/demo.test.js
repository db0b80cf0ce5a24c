'use strict';
// The demo app in its real window, driven through WebKitWebDriver: one session for the file.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { By, until } = require('selenium-webdriver');
const { APP_NAME, startSession, outputDir } = require('../support/driver');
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

  test('links navigate between the routes and history goes back', async () => {
    await (await find('#nav-second')).click();
    await waitForText('h1', 'Second page');
    assert.equal(await path_(), '/second');
    assert.equal((await driver.findElements(By.css('#count'))).length, 0, 'the home route left the tree');

    await driver.navigate().back();
    await waitForText('h1', 'Home');
    assert.equal(await path_(), '/');
    // Leaving the route dropped its local state.
    assert.equal(await textOf('#count'), 'Count: 0');
  });

  test('a reload at a route path is served the page and mounts that route', async () => {
    await driver.get('ludora://app/second?from=reload#top');
    await waitForText('h1', 'Second page');
    await driver.get('ludora://app/');
    await waitForText('h1', 'Home');
  });

  test('an unknown path shows the router error', async () => {
    await driver.get('ludora://app/no/such/page');
    const shown = await textOf('#ui-root');
    assert.match(shown, /no\/such\/page/);
    await (await find('#nav-home')).click();
    await waitForText('h1', 'Home');
  });

  test('an error thrown in a handler is shown and can be dismissed', async () => {
    await (await find('#fail')).click();
    await waitForText('.ui-error-message', 'The demo broke on purpose');
    await (await find('.ui-error-dismiss')).click();
    await driver.wait(async () => (await driver.findElements(By.css('.ui-error'))).length === 0, WAIT_MS);
    await find('#increment');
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
