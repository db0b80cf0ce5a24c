'use strict';
// What a tutor sees in the real window, in a small one: a failed open's error beside the
// navigation bar rather than over it, each new exercise at the top of the page after any of the
// four lesson buttons, the instructions and examples in readable colours of the page's palette,
// and the settings' checkboxes in that palette too. One session; the steps build on each other.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By, until } = require('selenium-webdriver');
const png = require('../support/png');
const { contrast, parseColor } = require('../support/contrast');
const { WAIT_MS, startLudora, chooseFolder, screenshot, pageHelpers } = require('../support/ludora');

// Small enough that every exercise with its examples revealed scrolls.
const WINDOW = { width: 900, height: 560 };

const overlaps = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

describe('what a tutor sees, in a small window', () => {
  let session;
  let driver;
  let page;
  let folder;

  const clickLink = async (text) => (await driver.findElement(By.linkText(text))).click();
  const location = () => driver.executeScript('return location.pathname;');
  const title = async () => (await page.find('#ui-root .text-2xl i')).getText();
  const revealAll = async () => {
    for (const reveal of await page.buttonsNamed('Reveal example')) await reveal.click();
    await driver.wait(async () => (await page.exampleStates()).every(([shown]) => shown), WAIT_MS, 'an example stayed hidden');
  };
  // Where the page stands: the document's and its scrolling container's offsets, and whether
  // the navigation bar is in view with nothing over its first link.
  const scrollState = () =>
    driver.executeScript(`
      const box = document.querySelector('#ui-root .overflow-auto');
      const link = document.querySelector('#ui-root a');
      const r = link.getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return { window: window.scrollY, box: box.scrollTop, room: box.scrollHeight - box.clientHeight,
               barTop: link.parentElement.getBoundingClientRect().top, barShown: link.contains(hit) };`);
  const scrollToEnd = async () => {
    await driver.executeScript(`
      const box = document.querySelector('#ui-root .overflow-auto');
      box.scrollTop = box.scrollHeight;`);
    const state = await scrollState();
    assert.ok(state.room > 0 && state.box === state.room, `the page does not scroll: ${JSON.stringify(state)}`);
    assert.equal(state.barShown, false, 'scrolled to its end, the bar is still in view');
  };
  // The error box, the bar's links and whether each can be clicked (nothing lies over its
  // centre), measured in the page.
  const errorAndLinks = () =>
    driver.executeScript(`
      const rect = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
      const error = document.querySelector('.ui-error');
      const bar = document.querySelector('#ui-root a').parentElement;
      const links = [...bar.querySelectorAll(':scope > a')].map((a) => {
        const r = a.getBoundingClientRect();
        return { text: a.textContent, rect: rect(a), reachable: a.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)) };
      });
      return { error: rect(error), dismiss: rect(error.querySelector('.ui-error-dismiss')),
               viewport: { width: innerWidth, height: innerHeight }, links };`);
  // With the error shown: it covers no link, it and its "Dismiss" are in view, and each link,
  // clicked, leads to its screen while the error stays; the last one back to where it started.
  const checkErrorBesideTheBar = async (expectedLinks) => {
    const routes = { Home: '/', Practice: '/practice', Dictionary: '/dictionary', Scores: '/scores', Settings: '/settings', Help: '/help' };
    const start = await location();
    const here = expectedLinks.find((text) => routes[text] === start);
    assert.ok(here, `no link leads back to ${start}`);
    for (const text of [...expectedLinks.filter((t) => t !== here), here]) {
      const { error, dismiss, viewport, links } = await errorAndLinks();
      assert.deepEqual(links.map((l) => l.text), expectedLinks);
      for (const link of links) {
        assert.ok(!overlaps(error, link.rect), `the error covers "${link.text}": ${JSON.stringify({ error, link })}`);
        assert.ok(link.reachable, `"${link.text}" cannot be clicked`);
      }
      for (const box of [error, dismiss]) {
        assert.ok(box.y >= 0 && box.y + box.height <= viewport.height && box.x >= 0 && box.x + box.width <= viewport.width,
          `out of view: ${JSON.stringify({ box, viewport })}`);
      }
      await clickLink(text);
      await driver.wait(async () => (await location()) === routes[text], WAIT_MS, `"${text}" did not lead to ${routes[text]}`);
      assert.equal((await driver.findElements(By.css('.ui-error'))).length, 1, `the error left with "${text}"`);
    }
  };
  const dismissError = async () => {
    await (await page.find('.ui-error-dismiss')).click();
    await driver.wait(async () => (await driver.findElements(By.css('.ui-error'))).length === 0, WAIT_MS);
  };
  // The first opaque background of `css` or behind it (the colours of it and its ancestors,
  // innermost first).
  const backgroundOf = async (css) => {
    const colours = await driver.executeScript(`
      const out = [];
      for (let el = document.querySelector(arguments[0]); el; el = el.parentElement) out.push(getComputedStyle(el).backgroundColor);
      return out;`, css);
    const opaque = colours.find((c) => parseColor(c).alpha > 0);
    assert.ok(opaque && parseColor(opaque).alpha === 1, `no opaque background behind ${css}: ${colours}`);
    return opaque;
  };
  const pageText = () => driver.executeScript("return getComputedStyle(document.querySelector('#ui-root > div')).color;");

  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ludora-tutor-'));
    session = await startLudora();
    driver = session.driver;
    page = pageHelpers(driver);
    await driver.manage().window().setRect(WINDOW);
    await driver.wait(async () => {
      const [width, height] = await driver.executeScript('return [innerWidth, innerHeight];');
      return width <= WINDOW.width && height <= WINDOW.height;
    }, WAIT_MS, 'the window kept its size');
  });
  after(async () => {
    if (session) await session.stop();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  test('a failed open shows its error beside the bar, and every link still works', async () => {
    await clickLink('Practice');
    const broken = fs.mkdtempSync(path.join(os.tmpdir(), 'ludora-broken-'));
    try {
      // A file where the engine keeps its folder.
      fs.writeFileSync(path.join(broken, '.vantu'), 'not a folder');
      await chooseFolder(async () => (await page.buttonNamed('Select folder')).click(), broken);
      assert.notEqual((await (await page.find('.ui-error-message')).getText()).trim(), '');
      await screenshot(driver, 'tutor-failed-open');
      await checkErrorBesideTheBar(['Home', 'Practice', 'Help']);
      await dismissError();
      await page.buttonNamed('Select folder');
    } finally {
      fs.rmSync(broken, { recursive: true, force: true });
    }
  });

  test('after each lesson button, from a page scrolled to its end, the next exercise is at the top', async () => {
    await chooseFolder(async () => (await page.buttonNamed('Select folder')).click(), folder);
    await page.buttonNamed('Next lesson');
    await page.waitForFreshExercise();
    // The welcome letter, long once revealed; marked right it opens the rest of the library.
    const press = async (label, shots) => {
      await revealAll();
      if (label === 'Next lesson') for (const mark of await page.buttonsNamed('✗')) await mark.click();
      await scrollToEnd();
      if (shots) await screenshot(driver, `${shots}-before`);
      await (await page.buttonNamed(label)).click();
      await page.waitForFreshExercise();
      const state = await scrollState();
      assert.equal(state.box, 0, `${label}: the page stayed scrolled by ${state.box} px`);
      assert.equal(state.window, 0, `${label}: the document stayed scrolled`);
      assert.ok(state.barTop >= 0 && state.barShown, `${label}: the navigation bar is not in view`);
      if (shots) await screenshot(driver, `${shots}-after`);
    };
    await press('Next lesson', 'tutor-next-lesson');
    await press('Skip lesson');
    // Master the course before the lesson (a course whose one lesson is mastered holds back the
    // ones after it), and neither on the welcome letter.
    for (const label of ['Master course', 'Master lesson']) {
      for (let i = 0; i < 10 && (await title()) === 'Welcome Letter'; i++) {
        await (await page.buttonNamed('Skip lesson')).click();
        await page.waitForFreshExercise();
      }
      await press(label);
    }
    await press('Next lesson');
  });

  test('the instructions are in the page\'s palette: readable text, visible bullets and rules', async () => {
    // Skip to an exercise whose instructions have both parts (joined by a rule) and a list.
    let found = false;
    for (let i = 0; i < 40 && !found; i++) {
      const [open] = await page.buttonsNamed('Open Instructions');
      if (open) {
        await open.click();
        await page.find('.fixed .prose');
        found = await driver.executeScript("return !!document.querySelector('.fixed .prose hr') && !!document.querySelector('.fixed .prose ul > li');");
        if (!found) {
          await (await page.buttonNamed('Close')).click();
          await driver.wait(async () => (await driver.findElements(By.css('.fixed'))).length === 0, WAIT_MS);
        }
      }
      if (!found) {
        await (await page.buttonNamed('Skip lesson')).click();
        await page.waitForFreshExercise();
      }
    }
    assert.ok(found, 'no exercise with a list and both parts of instructions came up');
    const colours = await driver.executeScript(`
      const prose = document.querySelector('.fixed .prose');
      const q = (css) => prose.querySelector(css);
      return {
        text: getComputedStyle(prose).color,
        paragraph: getComputedStyle(q('p')).color,
        heading: getComputedStyle(q('h2')).color,
        listItem: getComputedStyle(q('ul > li')).color,
        bullet: getComputedStyle(q('ul > li'), '::marker').color,
        rule: getComputedStyle(q('hr')).borderTopColor,
      };`);
    const background = await backgroundOf('.fixed .prose');
    assert.equal(background, await driver.executeScript(
      "return getComputedStyle(document.querySelector('.fixed .prose').parentElement).backgroundColor;"), 'the modal box is the background');
    const ratios = Object.fromEntries(Object.entries(colours).map(([k, c]) => [k, Number(contrast(c, background).toFixed(2))]));
    console.log(`instructions on ${background}: ${JSON.stringify(colours)} contrast ${JSON.stringify(ratios)}`);
    for (const k of ['text', 'paragraph', 'heading', 'listItem']) assert.ok(ratios[k] >= 4.5, `${k}: ${ratios[k]}:1`);
    for (const k of ['bullet', 'rule']) assert.ok(ratios[k] >= 3, `${k}: ${ratios[k]}:1`);
    // The body is the page's own text colour, not the plugin's grey.
    assert.equal(colours.text, await pageText());
    await screenshot(driver, 'tutor-instructions');
    await (await page.buttonNamed('Close')).click();
    await driver.wait(async () => (await driver.findElements(By.css('.fixed'))).length === 0, WAIT_MS);
  });

  test('revealed examples are in the page\'s text colour', async () => {
    await revealAll();
    const colour = await driver.executeScript("return getComputedStyle(document.querySelector('#ui-root .border-t-2 .prose')).color;");
    assert.equal(colour, await pageText());
    assert.ok(contrast(colour, await backgroundOf('#ui-root .border-t-2 .prose')) >= 4.5);
  });

  test('the settings\' checkboxes are ticked in the page\'s palette', async () => {
    await clickLink('Settings');
    // Screens keep the scroll offset of the one before (the practice screen's, here).
    await driver.executeScript("document.querySelector('#ui-root .overflow-auto').scrollTop = 0;");
    const boxes = await driver.wait(async () => {
      const found = await driver.findElements(By.css('#ui-root input[type="checkbox"]'));
      return found.length === 3 ? found : null;
    }, WAIT_MS);
    await boxes[2].click();
    await driver.wait(async () => boxes[2].isSelected(), WAIT_MS);
    const accents = await driver.executeScript(
      "return [...document.querySelectorAll('#ui-root input[type=\"checkbox\"]')].map((b) => getComputedStyle(b).accentColor);");
    // The row's: the box's own background is only its hover colour.
    const background = await backgroundOf('#ui-root div:has(> input[type="checkbox"])');
    console.log(`checkbox accent ${accents[0]} on ${background}: ${contrast(accents[0], background).toFixed(2)}:1`);
    for (const accent of accents) {
      assert.notEqual(accent, 'auto');
      assert.ok(contrast(accent, background) >= 3, `accent ${accent} on ${background}`);
    }
    // What is drawn, with the pointer off the box: the ticked box holds warm colours and none of
    // the system's blue.
    await driver.actions().move({ x: 1, y: 1 }).perform();
    const file = await screenshot(driver, 'tutor-settings');
    const image = png.decode(fs.readFileSync(file));
    const colours = [...png.coloursIn(image, await boxes[2].getRect())].map((c) => [c >> 16, (c >> 8) & 255, c & 255]);
    assert.ok(colours.some(([r, , b]) => r - b > 80), `no amber in the ticked box: ${colours.length} colours`);
    assert.ok(!colours.some(([r, g, b]) => b - r > 40 && b - g > 20), 'the ticked box is drawn blue');
    await boxes[2].click();
    await driver.wait(async () => !(await boxes[2].isSelected()), WAIT_MS);
  });

  test('with a library open, a failed save shows its error beside the six links', async () => {
    // A folder where the settings' temporary file must go: the save fails.
    const temp = path.join(folder, '.vantu', 'ludora_settings.json.tmp');
    fs.mkdirSync(temp);
    try {
      // From the top of the screen, as a tutor who looks at the bar.
      await driver.executeScript("document.querySelector('#ui-root .overflow-auto').scrollTop = 0;");
      const [box] = await driver.findElements(By.css('#ui-root input[type="checkbox"]'));
      await box.click();
      await page.find('.ui-error-message');
      await checkErrorBesideTheBar(['Home', 'Practice', 'Dictionary', 'Scores', 'Settings', 'Help']);
      await screenshot(driver, 'tutor-failed-save');
      await dismissError();
    } finally {
      fs.rmSync(temp, { recursive: true, force: true });
    }
  });
});
