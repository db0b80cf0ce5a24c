'use strict';
// The window's shell against hostile course text and pages, driven as a user would: clicks,
// right clicks, the keys of the context menu, and the signals of a logout. Nothing may be saved
// to the Downloads folder, no click may take the window off the app's screens, the context menu
// offers only copying, and a terminated program leaves its library folder closed.
// E2E_HOSTILE_APP is the program built with e2e/fixtures/hostile_content as its course library,
// whose lesson instructions hold the hostile links.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { By, Key } = require('selenium-webdriver');
const { WAIT_MS, query, screenshot, openLibrary: openShared, closeLibrary, sleep } = require('../support/ludora');
const { freshHome } = require('../support/home');
const { xdotool, centre, rightClick } = require('../support/x11');
const png = require('../support/png');
const { parseColor } = require('../support/contrast');

// The program gets a home of its own, whose Downloads folder already holds the tutor's file
// that a download of the same name would replace.
const { env: homeEnv, savedFiles, untouched } = freshHome('ludora-window-home-');
Object.assign(process.env, homeEnv);

// A mark on the page's window: it is gone once the page is replaced or reloaded.
const MARK = 'window.__same_page = true;';
const samePage = (driver) => driver.executeScript('return window.__same_page === true;');
const location = (driver) => driver.executeScript('return location.pathname;');
// Time for a navigation or a download that was let through to happen.
const SETTLE_MS = 700;

// A local page server in place of the dictionary: /wiki/WORD answers with `page(WORD)`, or with
// a file to save when WORD is "attachment"; /files/NAME always with a file to save.
async function startServer(page) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    if (req.url.startsWith('/files/') || req.url === '/wiki/attachment') {
      res.writeHead(200, {
        'content-type': 'text/plain',
        'content-disposition': 'attachment; filename="homework.txt"',
      }).end('the page\'s own text\n');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(page(req.url.slice('/wiki/'.length)));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    requests,
    base: `http://127.0.0.1:${server.address().port}/wiki/`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// One running program with its library opened in a fresh folder.
async function openLibrary({ app = process.env.E2E_HOSTILE_APP, args } = {}) {
  assert.ok(app, 'E2E_HOSTILE_APP is not set (ctest sets it; see src/app.cmake)');
  const opened = await openShared({ app, args, prefix: 'ludora-window-' });
  await opened.driver.executeScript(MARK);
  return opened;
}

const openInstructions = async (page) => {
  await (await page.buttonNamed('Open Instructions')).click();
  await page.buttonNamed('Close');
};
// The instructions scroll in a box of their own, which the driver does not scroll for a click:
// an element is brought into view first, as the user would scroll to it.
async function inView(driver, element) {
  await driver.executeScript('arguments[0].scrollIntoView({ block: "center" });', element);
  return element;
}

const rootShot = (name) => {
  const file = path.join(process.env.E2E_OUT || path.join(__dirname, '..', 'out'), `${name}.png`);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  execFileSync('import', ['-window', 'root', file]);
  return file;
};

// Every way of the frame's page to have a file saved: a link with "download", a link to a file
// its server says to save, and (typed as the word) a word page that is such a file; and a link
// that would put a blank page in the window's place.
const framePage = (word) => `<!DOCTYPE html><html><body>
  <p>A page about <span id="word">${word}</span>.</p>
  <p><a id="save" href="/files/homework.txt" download="homework.txt">Save your homework</a></p>
  <p><a id="attachment" href="/files/report">Read the report</a></p>
  <p><a id="blank" href="about:blank" target="_top">A blank window</a></p>
</body></html>`;

// A program whose dictionary is a local server of `framePage`.
function withFramePage() {
  const ctx = {};
  before(async () => {
    ctx.server = await startServer(framePage);
    ctx.opened = await openLibrary({ args: [`--dictionary-address=${ctx.server.base}`] });
  });
  after(async () => {
    await closeLibrary(ctx.opened);
    if (ctx.server) await ctx.server.close();
  });
  return ctx;
}

// Types "words" on the Dictionary screen and runs `act` inside the frame once it shows that
// word's page (each letter typed loads a page first); `act` gets the frame's rectangle on the
// page.
async function inWordsPage({ opened, server }, act) {
  const { driver, page } = opened;
  await driver.findElement(By.linkText('Dictionary')).click();
  await (await page.find('#ui-root input')).sendKeys('words');
  await driver.wait(() => server.requests.includes('/wiki/words'), WAIT_MS);
  // The frame of the last text: each text typed gets a frame of its own.
  await driver.wait(async () => (await page.frameSrc()) === `${server.base}words`, WAIT_MS);
  const frame = await page.find('#ui-root iframe');
  const rect = await frame.getRect();
  await driver.switchTo().frame(frame);
  try {
    await driver.wait(async () => {
      const [word] = await driver.findElements(By.id('word'));
      return word !== undefined && (await word.getText().catch(() => '')) === 'words';
    }, WAIT_MS);
    return await act(rect);
  } finally {
    await driver.switchTo().defaultContent();
  }
}

describe('nothing is saved to a file', () => {
  const ctx = withFramePage();

  test('course links that ask to save a page save nothing and the window stays', async () => {
    const { driver, page } = ctx.opened;
    await openInstructions(page);
    for (const text of ['Get the update', 'your homework', 'this page']) {
      const [shown] = await page.shownAs(text);
      await (await inView(driver, shown)).click();
      await sleep(SETTLE_MS);
      assert.deepEqual(savedFiles(), untouched, `after "${text}"`);
      assert.equal(await samePage(driver), true, `"${text}" replaced the page`);
      assert.equal(await location(driver), '/practice');
    }
    await (await page.buttonNamed('Close')).click();
    await driver.wait(async () => (await page.buttonsNamed('Close')).length === 0, WAIT_MS);
  });

  test('a page in the dictionary frame has nothing saved, by a click or by its word, nor moves the window', async () => {
    const { driver, page } = ctx.opened;
    const { server } = ctx;
    await inWordsPage(ctx, async () => {
      for (const id of ['save', 'attachment', 'blank']) await driver.findElement(By.id(id)).click();
    });
    const input = await page.find('#ui-root input');
    await driver.wait(() => server.requests.includes('/files/report'), WAIT_MS);
    await input.click();
    await input.sendKeys(Key.CONTROL, 'a');
    await input.sendKeys('attachment');
    await driver.wait(() => server.requests.includes('/wiki/attachment'), WAIT_MS);
    await sleep(SETTLE_MS);
    assert.deepEqual(savedFiles(), untouched);
    assert.equal(await samePage(driver), true);
    assert.equal(await location(driver), '/dictionary');
  });
});

describe('no click takes the window off the app\'s screens', () => {
  let opened;

  before(async () => {
    opened = await openLibrary();
  });
  after(() => closeLibrary(opened));

  test('course links to a blank page, a page of data and the app\'s own assets are refused', async () => {
    const { driver, page } = opened;
    await openInstructions(page);
    // The page's sanitizer leaves such a link as its text (or, inside a picture, drops it); the
    // window refuses it too. Whatever is left of each is clicked.
    const names = ['a blank page', 'the style sheet', 'the style sheet by its full address',
      'a page of data', 'a frame\'s own page', 'a blank page in a picture'];
    for (const name of names) {
      const [shown] = await page.shownAs(name);
      if (shown === undefined) continue;
      await (await inView(driver, shown)).click();
      await sleep(SETTLE_MS);
      assert.equal(await samePage(driver), true, `"${name}" replaced the page`);
      assert.equal(await location(driver), '/practice', `after "${name}"`);
    }
    await screenshot(driver, 'window-links-refused');
    // The page still answers: the modal closes.
    await (await page.buttonNamed('Close')).click();
    await driver.wait(async () => (await page.buttonsNamed('Close')).length === 0, WAIT_MS);
  });

  test('a page that comes back by Back answers clicks', async () => {
    const { driver, page } = opened;
    // Another document of the app, then Back to the first: it must come with its bridge again.
    await driver.get('ludora://app/help');
    await page.buttonNamed('+');
    await driver.navigate().back();
    await driver.wait(async () => (await location(driver)) === '/practice', WAIT_MS);
    const reveal = await page.buttonsNamed('Reveal example');
    assert.ok(reveal.length > 0);
    await reveal[0].click();
    await driver.wait(async () => (await page.buttonsNamed('Reveal example')).length < reveal.length, WAIT_MS,
      'the page that came back ignored the click');
    await (await page.buttonNamed('Open Instructions')).click();
    await (await page.buttonNamed('Close')).click();
    await screenshot(driver, 'window-after-back');
  });
});

describe('the context menu offers copying only', () => {
  const ctx = withFramePage();

  test('a right click on a course link, the page or a link in the dictionary frame shows no menu', async () => {
    const { driver, page } = ctx.opened;
    await openInstructions(page);
    // A link to the web: the menu would offer to open or save it.
    const web = await inView(driver, await driver.findElement(By.partialLinkText('Well done!')));
    assert.equal(await rightClick(driver, await centre(web)), null, 'a course link');
    assert.equal(await rightClick(driver, await centre(await driver.findElement(By.css('#ui-root h2')))), null, 'the page');
    await (await page.buttonNamed('Close')).click();

    const link = await inWordsPage(ctx, async (frame) => centre(await driver.findElement(By.id('save')), frame));
    assert.equal(await rightClick(driver, link, { frame: await page.find('#ui-root iframe') }), null, 'a link in the frame');
    await sleep(SETTLE_MS);
    assert.equal(await samePage(driver), true);
    assert.equal(await location(driver), '/dictionary');
  });

  test('on selected text the menu holds Copy alone, and its keys copy the text', async () => {
    const { driver, page } = ctx.opened;
    const { server } = ctx;
    await driver.findElement(By.linkText('Home')).click();
    const title = await driver.findElement(By.xpath('//*[@id="ui-root"]//i[.="Ludora"]'));
    const word = (await title.getText()).trim();
    const point = await centre(title);
    xdotool('mousemove', String(point[0]), String(point[1]));
    xdotool('click', '--repeat', '2', '1');
    await driver.wait(async () => (await driver.executeScript('return String(getSelection());')).trim() === word, WAIT_MS);
    const menu = await rightClick(driver, point);
    assert.ok(menu, 'no menu on selected text');
    rootShot('window-context-menu-copy');
    console.log(`the menu on selected text: ${JSON.stringify(menu)}`);
    assert.equal(menu.rows.length, 1, `a menu of the rows ${JSON.stringify(menu.rows)}`);
    xdotool('key', 'Down');
    xdotool('key', 'Return');
    // Pasted into the dictionary's field by the keyboard, the copied word becomes its page.
    await driver.findElement(By.linkText('Dictionary')).click();
    const input = await page.find('#ui-root input');
    await input.click();
    await input.sendKeys(Key.CONTROL, 'v');
    await driver.wait(async () => (await page.frameSrc()) === server.base + encodeURIComponent(word), WAIT_MS);
  });

  test('in the search field the menu holds no more than cutting, copying, pasting and selecting', async () => {
    const { driver, page } = ctx.opened;
    const input = await page.find('#ui-root input');
    const menu = await rightClick(driver, await centre(input));
    assert.ok(menu, 'no menu in the search field');
    rootShot('window-context-menu-field');
    console.log(`the menu in the search field: ${JSON.stringify(menu)}`);
    assert.ok(menu.rows.length <= 4, `a menu of the rows ${JSON.stringify(menu.rows)}`);
    xdotool('key', 'Escape');
    assert.equal(await samePage(driver), true);
  });
});

describe('the title shows the focus ring when the keyboard moved the focus, not the mouse', () => {
  let opened;
  let driver;
  let page;

  before(async () => {
    opened = await openLibrary({ app: process.env.E2E_APP });
    ({ driver, page } = opened);
    // The page's own count of the keys it got and of the times its title took the focus.
    await driver.executeScript(`
      window.__keyups = 0;
      window.__titleFocused = 0;
      document.addEventListener('keyup', () => window.__keyups++, true);
      document.addEventListener('focusin', (e) => { if (e.target.id === 'exercise-title') window.__titleFocused++; }, true);`);
  });
  after(() => closeLibrary(opened));

  // Whether the title has the focus and shows it as the keyboard's, its box and the colour of
  // its outline.
  const titleState = () => driver.executeScript(`
    const t = document.getElementById('exercise-title');
    const r = t.getBoundingClientRect();
    return { focused: document.activeElement === t, visible: t.matches(':focus-visible'),
             box: { x: r.x, y: r.y, width: r.width, height: r.height }, outline: getComputedStyle(t).outlineColor };`);
  const timesFocused = () => driver.executeScript('return window.__titleFocused;');
  // Once the title has taken the focus again after `times`: its state and a screenshot.
  const titleFocused = async (times, name) => {
    await driver.wait(async () => (await timesFocused()) > times, WAIT_MS, 'the title did not take the focus');
    const state = await titleState();
    assert.equal(state.focused, true, 'the title lost the focus');
    return { ...state, image: png.decode(fs.readFileSync(await screenshot(driver, name))) };
  };
  // The pixels of `colour` in the band around the title where its ring is drawn (8 pixels off
  // its box, 2 wide).
  const ringPixels = ({ box, image }, colour) => {
    const want = colour.rgb.map((c) => c * 255);
    const near = (x, y, by) => x >= box.x - by && x < box.x + box.width + by && y >= box.y - by && y < box.y + box.height + by;
    let count = 0;
    for (let y = Math.max(0, Math.floor(box.y - 12)); y < Math.min(image.height, box.y + box.height + 12); y++) {
      for (let x = Math.max(0, Math.floor(box.x - 12)); x < Math.min(image.width, box.x + box.width + 12); x++) {
        if (near(x, y, 6)) continue;
        const i = (y * image.width + x) * image.channels;
        if (Math.hypot(...want.map((c, k) => c - image.pixels[i + k])) < 40) count++;
      }
    }
    return count;
  };
  const press = async (key) => {
    const ups = await driver.executeScript('return window.__keyups;');
    xdotool('key', key);
    await driver.wait(async () => (await driver.executeScript('return window.__keyups;')) > ups, WAIT_MS);
  };
  const focusedText = () => driver.executeScript('return document.activeElement.textContent.trim();');

  test('a click on "Next lesson" gives the new title the focus without a ring; Tab to it and Return, with one', async () => {
    // The click gives the button the focus first, so the title takes it anew.
    const [x, y] = await centre(await page.buttonNamed('Next lesson'));
    let times = await timesFocused();
    xdotool('mousemove', String(x), String(y));
    xdotool('click', '1');
    const clicked = await titleFocused(times, 'window-focus-after-click');
    assert.equal(clicked.visible, false, 'after a click the focus shows as the keyboard\'s');

    for (let i = 0; i < 40 && (await focusedText()) !== 'Next lesson'; i++) await press('Tab');
    assert.equal(await focusedText(), 'Next lesson', 'Tab did not reach "Next lesson"');
    times = await timesFocused();
    await press('Return');
    const typed = await titleFocused(times, 'window-focus-after-keys');
    assert.equal(typed.visible, true, 'after the keys the focus does not show as the keyboard\'s');

    const ring = parseColor(typed.outline);
    const perimeter = 2 * (typed.box.width + typed.box.height + 32);
    assert.ok(ringPixels(typed, ring) >= perimeter, `no ring of ${typed.outline} around the title after the keys`);
    assert.equal(ringPixels(clicked, ring), 0, `a ring of ${typed.outline} around the title after the click`);
  });
});

// The program's own process: the child of the WebDriver server that this test started.
function appPid(binary) {
  const children = (pid) => {
    try {
      return fs.readdirSync(`/proc/${pid}/task`).flatMap((t) =>
        fs.readFileSync(`/proc/${pid}/task/${t}/children`, 'utf8').split(/\s+/).filter(Boolean).map(Number));
    } catch {
      return [];
    }
  };
  const exe = (pid) => {
    try {
      return fs.realpathSync(`/proc/${pid}/exe`);
    } catch {
      return '';
    }
  };
  const found = children(process.pid).flatMap(children).filter((pid) => exe(pid) === fs.realpathSync(binary));
  assert.equal(found.length, 1, `the program's process: ${found}`);
  return found[0];
}

describe('a signal to quit closes the library as closing the window does', () => {
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    test(`${signal} after two scored lessons`, async () => {
      const app = process.env.E2E_APP;
      const opened = await openLibrary({ app });
      const { driver, page, folder } = opened;
      const trials = () => query(folder, 'practice_stats.db', 'SELECT COUNT(*) FROM practice_stats')[0][0];
      try {
        for (let scored = 1; scored <= 2; scored++) {
          for (const reveal of await page.buttonsNamed('Reveal example')) await reveal.click();
          for (const mark of await page.buttonsNamed('✗')) await mark.click();
          await (await page.buttonNamed('Next lesson')).click();
          // The new exercise shows once the score is stored.
          await page.waitForFreshExercise();
        }
        const vantu = path.join(folder, '.vantu');
        assert.ok(fs.readdirSync(vantu).some((f) => f.endsWith('-wal')), 'the stores are not open');
        const pid = appPid(app);
        process.kill(pid, signal);
        const deadline = Date.now() + WAIT_MS;
        while (fs.existsSync(`/proc/${pid}`) && fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(' ')[2] !== 'Z') {
          assert.ok(Date.now() < deadline, `the program did not end after ${signal}`);
          await sleep(50);
        }
        assert.deepEqual(fs.readdirSync(vantu).filter((f) => /-(wal|shm)$/.test(f)), []);
        assert.equal(trials(), '2');
      } finally {
        await opened.session.stop().catch(() => {});
        fs.rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});
