'use strict';
// The window against scripts, as an attacker would try it: a page script that acts as the user,
// course texts that carry script, cover the window, set a base or embed a frame, a page in the
// dictionary frame that tries to move the window, and words that try to leave the dictionary's
// word pages. WebDriver's executeScript stands in for a page script (it runs in the page's own
// world); WebDriver's clicks, pointer actions and keys are the user's, and so are xdotool's real
// X clicks. Every screen is visited with the page's policy on, and none breaks it.
// E2E_HOSTILE_APP is the program built with e2e/fixtures/hostile_content as its course library.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { WAIT_MS, query, screenshot, openLibrary: openShared, closeLibrary } = require('../support/ludora');
const { xdotool, centre } = require('../support/x11');
const { ownHome } = require('../support/home');

// Records the page's policy violations in the page's own world, from now until it reloads.
const RECORD_VIOLATIONS = `
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__violations.push(e.effectiveDirective + ' ' + (e.blockedURI || '') + ' ' + (e.sample || '')));`;
const violations = (driver) => driver.executeScript('return window.__violations;');
// A mark on the page's window: it is gone once the page is replaced or reloaded.
const MARK = 'window.__same_page = true;';
const samePage = (driver) => driver.executeScript('return window.__same_page === true;');

// The system's browser, as every program started here finds it: the test home's stand-in,
// which writes down the addresses it is given.
const browser = ownHome();

// A real pointer's click at the middle of an element, on whatever is drawn there (WebDriver's
// element click would refuse an element that something covers).
async function pointerClick(driver, element) {
  await driver.executeScript('arguments[0].scrollIntoView({ block: "center" });', element);
  await driver.actions().move({ origin: element }).click().perform();
}

const openLibrary = (options) => openShared({ prefix: 'ludora-security-', ...options });

describe('a page script cannot act as the user', () => {
  let opened;
  let driver;
  let page;
  const mastered = () => query(opened.folder, 'blacklist.db', 'SELECT unit_id FROM blacklist').map((r) => r[0]);
  const settingsPath = () => path.join(opened.folder, '.vantu', 'ludora_settings.json');
  const location = () => driver.executeScript('return location.pathname;');
  const title = async () => (await page.find('#ui-root i')).getText();
  const shownExamples = () =>
    driver.executeScript(`return [...document.querySelectorAll('#ui-root .border-t-2 > div')]
      .filter((row) => ![...row.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Reveal example')).length;`);

  before(async () => {
    opened = await openLibrary();
    ({ driver, page } = opened);
    await driver.executeScript(MARK);
  });
  after(() => closeLibrary(opened));

  test('synthesized clicks on a lesson button and a link do nothing; the user\'s click still works', async () => {
    const before = { title: await title(), mastered: mastered(), shown: await shownExamples() };
    assert.equal(before.shown, 0);
    await driver.executeScript(`
      const byText = (tag, text) => [...document.querySelectorAll(tag)].find((e) => e.textContent.trim() === text);
      byText('button', 'Master lesson').click();
      byText('button', 'Master course').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      byText('button', 'Reveal example').click();
      byText('a', 'Settings').click();`);
    // Events reach the program in order: once the user's click has had its effect, any effect
    // of the synthesized ones would have come first.
    await (await page.buttonNamed('Reveal example')).click();
    await driver.wait(async () => (await shownExamples()) === 1, WAIT_MS);
    assert.equal(await title(), before.title);
    assert.deepEqual(mastered(), before.mastered);
    assert.equal(await location(), '/practice');
    assert.equal(await samePage(driver), true, 'the synthesized click on a link reloaded the page');
    assert.equal(fs.existsSync(settingsPath()), false);

    await (await page.buttonNamed('Master lesson')).click();
    await driver.wait(async () => mastered().length === 1, WAIT_MS);
    assert.match(mastered()[0], /^ludora::en::welcome_letter::/);
  });

  test('a synthesized click on a checkbox neither flips it nor writes the settings', async () => {
    await driver.findElement(By.linkText('Settings')).click();
    const boxes = () => driver.findElements(By.css('#ui-root input[type="checkbox"]'));
    await driver.wait(async () => (await boxes()).length === 3, WAIT_MS);
    const flipped = await driver.executeScript(`
      const box = document.querySelector('#ui-root input[type="checkbox"]');
      box.click();
      return box.checked;`);
    assert.equal(flipped, false);
    // The user's click on the second box: written once it has been handled, and the first box
    // is still off in the file.
    await (await boxes())[1].click();
    await driver.wait(() => fs.existsSync(settingsPath()), WAIT_MS);
    assert.deepEqual(JSON.parse(fs.readFileSync(settingsPath(), 'utf8')),
      { use_larger_font: false, use_dyslexia_font: true, show_score_labels: false });
    assert.deepEqual(await Promise.all((await boxes()).map((b) => b.isSelected())), [false, true, false]);
    assert.equal(await samePage(driver), true);
    // An example in the dyslexia-friendly font.
    await driver.findElement(By.linkText('Practice')).click();
    await (await page.buttonNamed('Reveal example')).click();
    await page.find('#ui-root .font-\\[OpenDyslexic\\]');
    await screenshot(driver, 'security-dyslexia-font');
  });

  test('a synthesized input does not move the dictionary; the user\'s typing does', async () => {
    await driver.findElement(By.linkText('Dictionary')).click();
    const input = await page.find('#ui-root input');
    await page.find('#ui-root iframe');
    const base = await page.frameSrc();
    // Every address a frame is given from now on, in order (each address comes in a new frame).
    await driver.executeScript(`
      const holder = document.querySelector('#ui-root iframe').parentElement;
      window.__addresses = [];
      new MutationObserver((changes) => {
        for (const change of changes) {
          if (change.type === 'attributes') window.__addresses.push(change.target.getAttribute('src'));
          for (const added of change.addedNodes) {
            if (added.tagName === 'IFRAME') window.__addresses.push(added.getAttribute('src'));
          }
        }
      }).observe(holder, { childList: true, subtree: true, attributes: true, attributeFilter: ['src'] });
      const input = document.querySelector('#ui-root input');
      input.value = 'script';
      input.dispatchEvent(new InputEvent('input', { bubbles: true, data: 'script', inputType: 'insertText' }));
      input.value = '';`);
    await input.sendKeys('dog');
    await driver.wait(async () => (await page.frameSrc()) === `${base}dog`, WAIT_MS);
    assert.deepEqual(await driver.executeScript('return window.__addresses;'), ['d', 'do', 'dog'].map((w) => base + w));
  });
});

describe('course texts that carry script run nothing', () => {
  let opened;
  let driver;
  let page;
  const ran = () => driver.executeScript('return document.documentElement.dataset.ran ?? null;');

  before(async () => {
    const app = process.env.E2E_HOSTILE_APP;
    assert.ok(app, 'E2E_HOSTILE_APP is not set (ctest sets it; see src/app.cmake)');
    opened = await openLibrary({ app });
    ({ driver, page } = opened);
    await driver.executeScript(RECORD_VIOLATIONS + MARK);
  });
  after(() => closeLibrary(opened));

  // Course HTML (in the examples' and the instructions' prose) that acts, frames, restyles or
  // sets a base: none of it reaches the page.
  const ACTING = ':is(script, svg, meta, iframe, base, [onerror], [onload], [class*="fixed"], [target])';
  const acting = (within = '#ui-root .prose') => driver.findElements(By.css(`${within} ${ACTING}`));
  // Resolves once a picture has loaded or failed to: its handler, had it one, has had its chance.
  const settled = (css) => page.find(css).then((img) =>
    driver.wait(() => driver.executeScript('return arguments[0].complete;', img), WAIT_MS));

  // First, while the examples are hidden: the instructions' own covering link is what is tried.
  test('the instructions lose their handler and their covering link; "Close" takes a real click', async () => {
    await pointerClick(driver, await page.buttonNamed('Open Instructions'));
    await settled('#ui-root img[src="/missing-instructions.png"]');
    const found = await acting('#ui-root .fixed .prose');
    assert.equal(await ran(), null);
    await screenshot(driver, 'security-hostile-instructions');
    await pointerClick(driver, await page.buttonNamed('Close'));
    await driver.sleep(300);
    assert.deepEqual(browser.opened(), []);
    await driver.wait(async () => (await page.buttonsNamed('Close')).length === 0, WAIT_MS);
    assert.deepEqual(found, []);
  });

  test('revealed examples keep their text and lose their handlers and script', async () => {
    for (let reveal = await page.buttonsNamed('Reveal example'); reveal.length > 0; reveal = await page.buttonsNamed('Reveal example')) {
      await reveal[0].click();
      await driver.wait(async () => (await page.buttonsNamed('Reveal example')).length < reveal.length, WAIT_MS);
    }
    await settled('#ui-root img[src="/missing-example.png"]');
    assert.deepEqual(await acting(), []);
    assert.equal(await ran(), null);
    // The refresh never reaches the page, so the window stays where it was.
    const shown = await driver.findElement(By.css('#ui-root')).getText();
    for (const text of [/A refresh that would move the window/, /Well done! Continue/, /course link/, /A script element/]) {
      assert.match(shown, text);
    }
    assert.equal(await samePage(driver), true);
    assert.equal(await driver.executeScript('return location.pathname;'), '/practice');
    await screenshot(driver, 'security-hostile-examples');
  });

  test('a course link made to cover the window leaves the bar\'s "Home" to a real click, which opens nothing outside', async () => {
    await pointerClick(driver, await driver.findElement(By.linkText('Home')));
    await page.find('#logo');
    assert.equal(await driver.executeScript('return location.pathname;'), '/');
    await pointerClick(driver, await driver.findElement(By.linkText('Practice')));
    await page.buttonNamed('Next lesson');
    assert.deepEqual(browser.opened(), []);
  });

  test('after a course\'s <base target="_blank">, a course link still opens its address once outside', async () => {
    const link = await driver.findElement(By.linkText('course link'));
    await pointerClick(driver, link);
    await driver.wait(() => browser.opened().length > 0, WAIT_MS, 'the course link opened nothing');
    await driver.sleep(300);
    assert.deepEqual(browser.opened(), ['https://example.invalid/course-link']);
    assert.equal(await samePage(driver), true);
    assert.equal(await driver.executeScript('return location.pathname;'), '/practice');
  });

  test('a double-click on a course link opens its address once', async () => {
    const before = browser.opened().length;
    // The clicks as the page got them, in its own world: [the target's text, the click count].
    await driver.executeScript(`
      window.__clicks = [];
      document.addEventListener('click', (e) => window.__clicks.push([e.target.textContent.trim(), e.detail]), true);`);
    const clicks = () => driver.executeScript('return window.__clicks;');
    const [x, y] = await centre(await driver.findElement(By.linkText('course link')));
    xdotool('mousemove', String(x), String(y));
    xdotool('click', '--repeat', '2', '--delay', '100', '1');
    await driver.wait(async () => (await clicks()).length === 2, WAIT_MS, 'the page did not get both clicks');
    assert.deepEqual(await clicks(), [['course link', 1], ['course link', 2]], 'not one double-click');
    // Then one click on another link. The window hands the addresses on in the order of the
    // clicks, so by the time this one is opened every other has been handed to a stand-in too;
    // once none of them runs any more, each has written its address.
    const [x2, y2] = await centre(await driver.findElement(By.linkText('Well done! Continue')));
    xdotool('mousemove', String(x2), String(y2));
    xdotool('click', '1');
    await driver.wait(() => browser.opened().includes('https://example.invalid/covering') && !browser.browserRunning(),
      WAIT_MS, 'the other link opened nothing');
    assert.deepEqual(browser.opened().slice(before).sort(),
      ['https://example.invalid/course-link', 'https://example.invalid/covering']);
    assert.equal(await samePage(driver), true);
    assert.equal(await driver.executeScript('return location.pathname;'), '/practice');
  });

  test('a javascript: link is left as its text: the user\'s click runs nothing and leaves the window as it was', async () => {
    assert.deepEqual(await driver.findElements(By.linkText('link that runs script')), []);
    const [text] = await page.shownAs('link that runs script');
    assert.notEqual(text, undefined, 'the link\'s text is gone');
    await text.click();
    await driver.sleep(300);
    assert.equal(await ran(), null);
    assert.equal(await samePage(driver), true);
    assert.equal(await driver.executeScript('return location.pathname;'), '/practice');
    assert.deepEqual(await violations(driver), []);
  });
});

describe('a course frame of the dictionary\'s origin, with a local page server as the dictionary', () => {
  // The hostile examples frame these ports: the server takes the first free one, so the course's
  // frames point at the origin the page's policy lets frames load from.
  const PORTS = [39471, 39472, 39473, 39474];
  const requests = [];
  let server;
  let opened;

  before(async () => {
    for (const port of PORTS) {
      const candidate = http.createServer((req, res) => {
        requests.push(req.url);
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end('<p>a page</p>');
      });
      const listening = await new Promise((resolve) => {
        candidate.once('error', () => resolve(false));
        candidate.listen(port, '127.0.0.1', () => resolve(true));
      });
      if (listening) {
        server = candidate;
        break;
      }
    }
    assert.ok(server, `none of the ports ${PORTS.join(', ')} is free`);
    const base = `http://127.0.0.1:${server.address().port}/wiki/`;
    opened = await openLibrary({ app: process.env.E2E_HOSTILE_APP, args: [`--dictionary-address=${base}`] });
  });
  after(async () => {
    await closeLibrary(opened);
    if (server) await new Promise((resolve) => server.close(resolve));
  });

  test('is not on the page and asks the server for nothing', async () => {
    const { driver, page } = opened;
    for (let reveal = await page.buttonsNamed('Reveal example'); reveal.length > 0; reveal = await page.buttonsNamed('Reveal example')) {
      await reveal[0].click();
      await driver.wait(async () => (await page.buttonsNamed('Reveal example')).length < reveal.length, WAIT_MS);
    }
    assert.match(await driver.findElement(By.css('#ui-root')).getText(), /An embedded page of the dictionary's origin/);
    assert.deepEqual(await driver.findElements(By.css('#ui-root iframe')), []);
    // Time for a frame that was let through to ask for its page.
    await driver.sleep(1000);
    assert.deepEqual(requests, []);
    // The Dictionary screen's own frame still asks the same server, sandboxed.
    await driver.findElement(By.linkText('Dictionary')).click();
    const frame = await page.find('#ui-root iframe');
    assert.notEqual(await frame.getAttribute('sandbox'), null);
    await driver.wait(() => requests.includes('/wiki/'), WAIT_MS, 'the dictionary frame asked for nothing');
  });
});

describe('the dictionary frame, with a local page server in place of the dictionary', () => {
  let server;
  let base;
  const requests = [];
  let opened;
  let driver;
  let page;
  // Each page the frame asks for records that its script ran, tries every way to move the
  // window to the program's Help screen, then says it has tried.
  const hostilePage = `<!DOCTYPE html><html><body><p>hostile page</p><script>
    const tell = (what) => fetch('/beacon/' + what + location.pathname, { cache: 'no-store' });
    tell('ran');
    for (const move of [
      () => { top.location = 'ludora://app/help'; },
      () => { top.location.href = 'ludora://app/help'; },
      () => { window.open('ludora://app/help', '_top'); },
      () => { const a = document.createElement('a'); a.href = 'ludora://app/help'; a.target = '_top'; document.body.append(a); a.click(); },
    ]) {
      try { move(); } catch (e) {}
    }
    tell('tried');
  </script></body></html>`;

  before(async () => {
    server = http.createServer((req, res) => {
      requests.push(req.url);
      if (req.url.startsWith('/beacon/')) {
        res.writeHead(204).end();
        return;
      }
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(hostilePage);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    base = `http://127.0.0.1:${server.address().port}/wiki/`;
    opened = await openLibrary({ args: [`--dictionary-address=${base}`] });
    ({ driver, page } = opened);
    await driver.findElement(By.linkText('Dictionary')).click();
    await driver.executeScript(MARK);
  });
  after(async () => {
    await closeLibrary(opened);
    if (server) await new Promise((resolve) => server.close(resolve));
  });

  const asked = (word) => requests.includes(`/wiki/${word}`);
  const tried = (word) => requests.includes(`/beacon/tried/wiki/${word}`);

  test('a page in the frame runs its script but cannot move the window', async () => {
    await page.find('#ui-root iframe');
    assert.equal(await page.frameSrc(), base);
    await (await page.find('#ui-root input')).sendKeys('cat');
    await driver.wait(() => tried('cat'), WAIT_MS, 'the page in the frame did not run its script');
    assert.ok(requests.includes('/beacon/ran/wiki/cat'));
    // Time for a navigation that was let through to replace the page.
    await driver.sleep(500);
    assert.equal(await driver.executeScript('return location.pathname;'), '/dictionary');
    assert.equal(await samePage(driver), true, 'the frame moved the window');
    assert.equal(await page.frameSrc(), `${base}cat`);
  });

  test('each word typed in a hurry ends on its own page', async () => {
    // A frame given a new address while it commits the last one's page would stay there.
    const input = await page.find('#ui-root input');
    for (let i = 0; i < 30; i++) {
      const word = `fox${i}tail`;
      await input.clear();
      await input.sendKeys(word);
      await driver.wait(() => asked(word), WAIT_MS, `the frame never asked for ${word}'s page`);
      assert.equal(await page.frameSrc(), base + word);
    }
  });

  test('a typed word stays one path segment of the frame\'s address', async () => {
    const input = await page.find('#ui-root input');
    for (const [word, segment] of [['../x?y#z', '..%2Fx%3Fy%23z'], ['café au lait', 'caf%C3%A9%20au%20lait']]) {
      await input.clear();
      await input.sendKeys(word);
      await driver.wait(async () => (await page.frameSrc()) === base + segment, WAIT_MS);
      await driver.wait(() => asked(segment), WAIT_MS, `the frame did not ask for /wiki/${segment}`);
    }
    await screenshot(driver, 'security-dictionary-local');
    // Whatever was typed on the way, every page asked for is one word page.
    const pages = requests.filter((r) => !r.startsWith('/beacon/'));
    assert.deepEqual(pages.filter((r) => !/^\/wiki\/[^/?#]*$/.test(r)), []);
    assert.equal(await samePage(driver), true);
  });
});

describe('every screen works under the page\'s policy', () => {
  let opened;
  let driver;
  let page;

  before(async () => {
    opened = await openLibrary();
    ({ driver, page } = opened);
    await driver.executeScript(RECORD_VIOLATIONS);
  });
  after(() => closeLibrary(opened));

  test('home, practice, scores, settings, help and the dictionary break no rule of it', async () => {
    const shot = async (name) => {
      await driver.executeScript('window.scrollTo(0, 0); document.querySelector("#ui-root > div").scrollTop = 0;');
      return screenshot(driver, name);
    };
    await (await page.buttonNamed('Reveal example')).click();
    await page.find('#ui-root .prose');
    // The app's own inner HTML keeps its markup.
    assert.equal(await (await page.find('#ui-root b')).getText(), 'Reading');
    await shot('security-practice');
    await (await page.buttonNamed('Open Instructions')).click();
    await page.find('#ui-root .prose h2, #ui-root .prose p');
    await shot('security-instructions');
    await (await page.buttonNamed('Close')).click();
    await driver.findElement(By.linkText('Home')).click();
    const cover = await page.find('#logo');
    await driver.wait(() => driver.executeScript('return arguments[0].complete && arguments[0].naturalWidth > 0;', cover), WAIT_MS);
    await shot('security-home');
    await driver.findElement(By.linkText('Scores')).click();
    await page.find('#ui-root .text-sm');
    await shot('security-scores');
    await driver.findElement(By.linkText('Settings')).click();
    await page.find('#ui-root input[type="checkbox"]');
    await shot('security-settings');
    await driver.findElement(By.linkText('Help')).click();
    await (await page.buttonsNamed('+'))[0].click();
    await page.find('#ui-root .prose');
    await shot('security-help');
    await driver.findElement(By.linkText('Dictionary')).click();
    await page.find('#ui-root iframe');
    await shot('security-dictionary');

    const faces = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      Promise.all([...document.fonts].map((f) => f.load().then(() => f.status, () => 'error')))
        .then((all) => done(all), () => done(['error']));`);
    assert.deepEqual(faces, Array(6).fill('loaded'));
    const sheets = await driver.executeScript('return [...document.styleSheets].map((s) => s.cssRules.length > 0);');
    assert.deepEqual(sheets, [true, true]);
    assert.deepEqual(await violations(driver), []);
  });
});
