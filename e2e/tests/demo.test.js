'use strict';
// The demo app in its real window, driven through WebKitWebDriver: one session for the file.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { By, until } = require('selenium-webdriver');
const { APP_NAME, startSession, outputDir, screenshot, sleep } = require('../support/driver');
const png = require('../support/png');
const { freshHome } = require('../support/home');
const { xdotool, centre, rightClick, answerFolderDialog } = require('../support/x11');

const WAIT_MS = 5000;

// Helpers on the driver that `driver()` gives once the block's session has started.
function pageHelpers(driver) {
  const find = (css) => driver().wait(until.elementLocated(By.css(css)), WAIT_MS);
  const textOf = async (css) => (await find(css)).getText();
  const waitForText = async (css, want) => {
    const el = await find(css);
    await driver().wait(until.elementTextIs(el, want), WAIT_MS, `${css} never read "${want}"`);
  };
  const path_ = () => driver().executeScript('return location.pathname + location.search + location.hash;');
  const count = async () => Number((await textOf('#count')).replace('Count: ', ''));
  return { find, textOf, waitForText, path_, count };
}

describe('the demo app in the real window', () => {
  let session;
  let driver;
  const { find, textOf, waitForText, path_ } = pageHelpers(() => driver);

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
    // A script's click is no user's: nothing opens. The window takes what the page asks in
    // order, so once a later click of the user's shows, the script's had its turn.
    const before = await textOf('#count');
    await driver.executeScript("document.getElementById('external').click();");
    await (await find('#increment')).click();
    await driver.wait(async () => (await textOf('#count')) !== before, WAIT_MS, 'the click after it did nothing');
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
  // sits at 0,0 over the window).
  const focusDialog = () => {
    const id = xdotool('search', '--sync', '--onlyvisible', '--name', 'Choose a folder').trim().split('\n')[0];
    xdotool('windowfocus', '--sync', id);
    return id;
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
      await answerFolderDialog(focusDialog(), folder);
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

// The shell alone, without an app's sanitizer in front: the demo's raw HTML reaches the page as
// written. Every click is the user's own; the app has a home of its own, whose Downloads folder
// the shell must leave as it was.
describe('the shell keeps the window on the app and saves nothing, whatever its raw HTML holds', () => {
  const saved = freshHome('ludora-demo-home-');
  let session;
  let driver;
  const { find, waitForText, path_, count } = pageHelpers(() => driver);
  // Time for a navigation or a download that was let through to happen.
  const SETTLE_MS = 700;
  // A mark on the page's window: it is gone once the page is replaced or reloaded.
  const mark = () => driver.executeScript('window.__same_page = true;');
  const samePage = () => driver.executeScript('return window.__same_page === true;');

  // The links show after a click on their button; a page loaded afresh keeps them shown.
  const showHostile = async () => {
    const shown = await find('#hostile, #hostile-links');
    if ((await shown.getAttribute('id')) === 'hostile') await shown.click();
    await find('#hostile-links');
    await mark();
  };
  const answersClicks = async () => {
    const before = await count();
    await (await find('#increment')).click();
    await waitForText('#count', `Count: ${before + 1}`);
  };
  // Clicks what `locate` finds, inside the frame `frameCss` if given.
  const clickIn = (frameCss, locate) => async () => {
    if (!frameCss) return (await locate()).click();
    // Scrolled to first, as the user would: the driver does not bring a frame into view.
    const frame = await find(frameCss);
    await driver.executeScript('arguments[0].scrollIntoView({ block: "center" });', frame);
    await driver.switchTo().frame(frame);
    try {
      await (await locate()).click();
    } finally {
      await driver.switchTo().defaultContent();
    }
  };
  const byId = (id) => () => driver.findElement(By.id(id));

  // Clicks each case and says what it did wrong, if anything; a window led away is brought back
  // to the app for the next case, so one run names every case that gets through.
  async function faults(cases) {
    const found = [];
    for (const [name, click] of cases) {
      await click();
      await sleep(SETTLE_MS);
      const wrong = [];
      if (!(await samePage())) wrong.push(`replaced the page (now ${await driver.getCurrentUrl()})`);
      else if ((await path_()) !== '/') wrong.push(`moved to ${await path_()}`);
      const files = saved.savedFiles();
      if (JSON.stringify(files) !== JSON.stringify(saved.untouched)) wrong.push(`left ${JSON.stringify(files)}`);
      if (wrong.length === 0) continue;
      found.push(`${name}: ${wrong.join('; ')}`);
      fs.rmSync(saved.downloads, { recursive: true, force: true });
      fs.mkdirSync(saved.downloads);
      for (const [file, text] of saved.untouched) fs.writeFileSync(file, text);
      await driver.get('ludora://app/');
      await showHostile();
    }
    return found;
  }

  // A web page for a frame, whose links name files to save: one by its "download", one by its
  // server's answer (/files/NAME is saved as NAME.txt).
  let server;
  const requests = [];
  const framePage = `<!DOCTYPE html><html><body>
    <p><a id="save" href="/files/homework.txt" download="homework.txt">Save your homework</a></p>
    <p><a id="attachment" href="/files/report">Read the report</a></p>
  </body></html>`;

  before(async () => {
    server = http.createServer((req, res) => {
      requests.push(req.url);
      if (!req.url.startsWith('/files/')) return res.writeHead(200, { 'content-type': 'text/html' }).end(framePage);
      const name = `${path.basename(req.url).replace(/\.txt$/, '')}.txt`;
      res.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': `attachment; filename="${name}"` })
        .end('the page\'s own text\n');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const page = `http://127.0.0.1:${server.address().port}/page`;
    session = await startSession({ readyCss: '#increment', env: saved.env, args: [`--frame-page=${page}`] });
    driver = session.driver;
    await showHostile();
    await screenshot(driver, 'demo-hostile-links');
  });
  after(async () => {
    if (session) await session.stop();
    if (server) await new Promise((resolve) => server.close(resolve));
  });

  test('links to a blank page, a page of data, a frame\'s page or the app\'s assets leave the window on the app', async () => {
    const found = await faults([
      ['a blank page', clickIn(null, byId('to-blank'))],
      ['the style sheet', clickIn(null, byId('to-asset'))],
      ['the style sheet by its full address', clickIn(null, byId('to-asset-full'))],
      ['a page of data', clickIn(null, byId('to-data'))],
      ['a frame\'s own page', clickIn(null, byId('to-srcdoc'))],
      ['a blank page in a picture', clickIn(null, byId('to-blank-svg'))],
      ['a frame\'s link to a blank page for the whole window', clickIn('#top-frame', byId('frame-top'))],
      // The shell refuses a frame's own page, so this frame stays empty; were it shown, its link
      // must not lead the window away either.
      ['a srcdoc frame\'s link for the whole window', clickIn('#srcdoc-frame', async () => {
        const [link] = await driver.findElements(By.id('srcdoc-top'));
        return link ?? driver.findElement(By.css('body'));
      })],
    ]);
    assert.deepEqual(found, []);
    await answersClicks();
  });

  test('links and a frame\'s file that ask to be saved save nothing and replace nothing', async () => {
    const found = await faults([
      ['Get the update (download="Ludora-update.sh")', clickIn(null, byId('save-update'))],
      ['your homework (download="homework.txt")', clickIn(null, byId('save-homework'))],
      ['this page (download="second.html")', clickIn(null, byId('save-page'))],
      ['a frame whose page is a file of no type the view shows', clickIn(null, byId('show-file-frame'))],
      ['a web page\'s link in a frame with download="homework.txt"', clickIn('#page-frame', byId('save'))],
      ['a web page\'s link in a frame to a file its server says to save', clickIn('#page-frame', byId('attachment'))],
    ]);
    assert.deepEqual(found, []);
    // The frame's links were followed as far as their server.
    assert.ok(requests.includes('/files/report'), `the server saw ${requests}`);
    await answersClicks();
  });

  test('a right click on a raw link offers no menu: nothing to open, save or go back with', async () => {
    const menu = await rightClick(driver, await centre(await find('#to-blank')));
    if (menu) xdotool('key', 'Escape');
    assert.equal(menu, null, `a menu of the rows ${JSON.stringify(menu?.rows)}`);
    assert.equal(await samePage(), true);
    await answersClicks();
  });

  test('the app\'s page that comes back by Back answers clicks', async () => {
    // The demo's own full-page navigation to another document of the app, then Back.
    await driver.get('ludora://app/second');
    await waitForText('h1', 'Second page');
    await driver.navigate().back();
    await waitForText('h1', 'Home');
    assert.equal(await path_(), '/');
    await answersClicks();
    await (await find('#hostile')).click();
    await find('#hostile-links');
  });
});
