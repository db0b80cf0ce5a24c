'use strict';
// One press, one step: held keys, double-clicks and Tab in ludora's real window, all by real X
// input (xdotool), on a fresh library past the welcome letter. One session for the file; the
// steps build on each other.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { By } = require('selenium-webdriver');
const { WAIT_MS, query, screenshot, openLibrary, closeLibrary, sleep } = require('../support/ludora');
const { xdotool, centre } = require('../support/x11');
const { ownHome, writeGtkSettings } = require('../support/home');

// The window counts a click as the next of a double-click when it comes within this time of the
// last one. The test's own is long, so that a double-click's second click, sent once the page
// has shown what the first one did, is still part of it however long the machine took for that.
const DOUBLE_CLICK_MS = 3000;
writeGtkSettings(ownHome().config, { 'gtk-double-click-time': DOUBLE_CLICK_MS });

// Long enough for the X server's auto-repeat (it starts after 660 ms, then 25 a second).
const HOLD_MS = { nextLesson: 1500, masterCourse: 1000, mark: 1000 };

describe('one press, one step', () => {
  let opened;
  let driver;
  let page;

  const trials = () => query(opened.folder, 'practice_stats.db', 'SELECT count(*) FROM practice_stats')[0][0] * 1;
  const mastered = () => query(opened.folder, 'blacklist.db', 'SELECT unit_id FROM blacklist').map((r) => r[0]);
  const title = async () => (await page.find('#ui-root i')).getText();
  // What has the keyboard focus: its tag, its text, and whether it is the exercise's title.
  const focused = () =>
    driver.executeScript(`
      const el = document.activeElement;
      return { tag: el.tagName.toLowerCase(), text: el.textContent.trim(),
               title: el === document.querySelector('#ui-root i') };`);

  // When the last click had reached the X server (xdotool has exited by then), on a clock that
  // only moves forward.
  let lastClick = -Infinity;
  const clicked = () => {
    lastClick = performance.now();
  };
  // Past the double-click time since the last click, so that the next is a click of its own:
  // the server stamps it no earlier than it is sent.
  const pastTheDoubleClickTime = () => sleep(Math.max(0, DOUBLE_CLICK_MS + 1 - (performance.now() - lastClick)));
  // A press of its own: never counted by the window as one more click of the last, which would
  // drop it.
  const click = async (label) => {
    await pastTheDoubleClickTime();
    const [x, y] = await centre(await page.buttonNamed(label));
    xdotool('mousemove', String(x), String(y));
    xdotool('click', '1');
    clicked();
  };
  // The page's own record of the keys and clicks it got (it only watches): [type, key, repeat
  // or click count, the target's text].
  const seen = () => driver.executeScript('return window.__inputSeen;');
  const watchInput = () =>
    driver.executeScript(`
      if (window.__inputSeen) return;
      window.__inputSeen = [];
      for (const type of ['keydown', 'keyup', 'click']) {
        document.addEventListener(type, (e) => window.__inputSeen.push([type, e.key ?? '', e.repeat ?? e.detail, e.target.textContent.trim()]), true);
      }`);
  const count = async (type) => (await seen()).filter(([t]) => t === type).length;
  // Once the page has seen the input sent so far, what its presses posted reaches the program
  // before a press the driver makes after them: once that one's mark shows, the program has
  // done all of it.
  const inputIn = (type, n) =>
    driver.wait(async () => (await count(type)) >= n, WAIT_MS, `the page did not get ${n} ${type}s`);
  const programDone = async () => {
    const right = (await page.buttonsNamed('✓')).length;
    await (await page.buttonNamed('✗')).click();
    await driver.wait(async () => (await page.buttonsNamed('✓')).length === right + 1, WAIT_MS, 'the mark did not show');
  };
  // `picture`: a screenshot's name, taken once the page has the keys, with the focus where
  // they left it (before the driver's press takes it).
  const hold = async (key, ms, picture) => {
    const ups = await count('keyup');
    const from = (await seen()).length;
    xdotool('keydown', key);
    await sleep(ms);  // the length of the hold, as a person's finger
    xdotool('keyup', key);
    await inputIn('keyup', ups + 1);
    await shot(picture);
    await programDone();
    const downs = (await seen()).slice(from).filter(([t]) => t === 'keydown');
    const repeats = downs.filter(([, , r]) => r === true).length;
    assert.ok(repeats >= 3, `the key did not repeat (${repeats} repeats of ${downs.length} keydowns)`);
  };
  const press = async (key) => {
    const ups = await count('keyup');
    xdotool('key', key);
    await inputIn('keyup', ups + 1);
  };
  // Tab, one press at a time, until the focus is on `label` (at most `limit` presses).
  const tabTo = async (label, limit = 40) => {
    for (let i = 0; i < limit; i++) {
      await press('Tab');
      if ((await focused()).text === label) return;
    }
    assert.fail(`Tab did not reach "${label}"`);
  };
  const fresh = () => page.waitForFreshExercise();
  const shot = async (name) => {
    const file = await screenshot(driver, name);
    console.log(`screenshot: ${file}`);
  };

  before(async () => {
    opened = await openLibrary({ prefix: 'ludora-presses-' });
    ({ driver, page } = opened);
    // Past the welcome letter, as a new user goes.
    assert.equal(await title(), 'Welcome Letter');
    await (await page.buttonNamed('Master course')).click();
    await driver.wait(async () => (await title()) !== 'Welcome Letter', WAIT_MS);
    await fresh();
    await watchInput();
  });
  after(async () => closeLibrary(opened));

  // A double-click lands its second click on what the first one's step put on screen: the next
  // exercise's "Next lesson", in the same place. The second click goes once that is on screen,
  // within the session's double-click time. First in the file: the first lessons' buttons fit
  // in the window unscrolled.
  test('a double-click on "Next lesson" writes one trial; two clicks past the double-click time write two', async () => {
    const tried = [];
    for (let attempt = 1; attempt <= 12 && !tried.some(({ target }) => target === 'Next lesson'); attempt++) {
      // A mark on the exercise shown, so that it cannot pass for the next one.
      await programDone();
      const before = trials();
      const clicks = await count('click');
      // Where the tutor sees it: a button the page must scroll to moves when the next
      // exercise starts at the top. Such an exercise is skipped.
      const at = await driver.executeScript(`
        const b = [...document.querySelectorAll('#ui-root button')].find((x) => x.textContent.trim() === 'Next lesson');
        const r = b.getBoundingClientRect();
        return r.bottom <= innerHeight && r.top >= 0 ? [r.x + r.width / 2, r.y + r.height / 2].map(Math.round) : null;`);
      if (at === null) {
        await (await page.buttonNamed('Skip lesson')).click();
        await fresh();
        continue;
      }
      await pastTheDoubleClickTime();  // its own double-click, not more clicks of the last
      xdotool('mousemove', String(at[0]), String(at[1]));
      const sent = performance.now();
      xdotool('click', '1');
      await fresh();
      xdotool('click', '1');
      clicked();
      // At most this long apart on the server's clock too.
      const apart = Math.ceil(lastClick - sent);
      assert.ok(apart < DOUBLE_CLICK_MS, `the next exercise took ${apart} ms to show, past the double-click time`);
      await inputIn('click', clicks + 2);
      const [, , detail, target] = (await seen()).filter(([t]) => t === 'click')[clicks + 1];
      await shot('presses-double-click');
      await programDone();
      const written = trials() - before;
      tried.push({ detail, target, written, apart });
      assert.deepEqual({ detail, written }, { detail: 2, written: 1 },
        `the double-click, attempt ${attempt} (its second click on "${target}", ${apart} ms after the first)`);
    }
    console.log(`double-clicks: ${JSON.stringify(tried)}`);
    assert.ok(tried.some(({ target }) => target === 'Next lesson'),
      `no double-click landed its second click on the next exercise's "Next lesson": ${JSON.stringify(tried)}`);

    const before = trials();
    await click('Next lesson');
    await driver.wait(async () => trials() === before + 1, WAIT_MS, 'the first click wrote no trial');
    await fresh();
    const clicks = await count('click');
    await click('Next lesson');
    await inputIn('click', clicks + 1);
    await shot('presses-two-clicks');
    await programDone();
    assert.equal(trials() - before, 2);
  });

  test('Return held after a click on "Next lesson" writes at most one trial more', async () => {
    const before = trials();
    await click('Next lesson');
    await driver.wait(async () => trials() === before + 1, WAIT_MS, 'the click wrote no trial');
    await fresh();
    const focus = await focused();
    await hold('Return', HOLD_MS.nextLesson, 'presses-held-return-next-lesson');
    assert.ok(trials() <= before + 2, `${trials() - before - 1} trials more`);
    assert.equal(focus.title, true, `the focus was on ${JSON.stringify(focus)}`);
  });

  test('Return held after a click on "Master course" masters at most one unit more', async () => {
    const before = mastered().length;
    await click('Master course');
    await driver.wait(async () => mastered().length === before + 1, WAIT_MS, 'the click mastered nothing');
    await fresh();
    const focus = await focused();
    await hold('Return', HOLD_MS.masterCourse, 'presses-held-return-master-course');
    assert.ok(mastered().length <= before + 2, `${mastered().length - before - 1} more mastered: ${mastered().join(', ')}`);
    assert.equal(focus.title, true, `the focus was on ${JSON.stringify(focus)}`);
  });

  test('Return held on a mark flips it once', async () => {
    await tabTo('✗');
    // The page counts the mark's changes of caption.
    await driver.executeScript(`
      const mark = document.activeElement;
      window.__mark = mark;
      window.__flips = 0;
      let last = mark.textContent;
      new MutationObserver(() => {
        if (mark.textContent !== last) { last = mark.textContent; window.__flips++; }
      }).observe(mark, { subtree: true, childList: true, characterData: true });`);
    await hold('Return', HOLD_MS.mark, 'presses-held-return-mark');
    assert.equal(await driver.executeScript('return window.__flips;'), 1);
    assert.equal(await driver.executeScript('return window.__mark.textContent.trim();'), '✓');
  });

  test('Tab to "Next lesson" and one Enter writes one trial', async () => {
    await (await page.buttonNamed('Skip lesson')).click();
    await fresh();
    const before = trials();
    await tabTo('Next lesson');
    await shot('presses-tab-to-next-lesson');
    await press('Return');
    await fresh();
    assert.equal((await focused()).title, true, `the focus is on ${JSON.stringify(await focused())}`);
    await shot('presses-enter-on-next-lesson');
    await programDone();
    assert.equal(trials(), before + 1);
  });

  test('with the instructions open, no Tab reaches a button behind them', async () => {
    // Not every lesson has instructions: skip to one that does.
    for (let i = 0; i < 30 && (await page.buttonsNamed('Open Instructions')).length === 0; i++) {
      await programDone();
      await (await page.buttonNamed('Skip lesson')).click();
      await fresh();
    }
    await click('Open Instructions');
    await page.find('#ui-root .inset-0');
    // Where the focus goes, as the page saw it.
    await driver.executeScript(`
      window.__focusedOutside = [];
      document.addEventListener('focusin', (e) => {
        if (!e.target.closest('#ui-root .inset-0')) window.__focusedOutside.push(e.target.outerHTML.slice(0, 80));
      }, true);`);
    const ups = await count('keyup');
    xdotool('key', '--delay', '50', ...Array(12).fill('Tab'));
    await inputIn('keyup', ups + 12);
    assert.deepEqual(await driver.executeScript('return window.__focusedOutside;'), []);
    await shot('presses-instructions-tab');
    // "Close" by the keyboard gives the focus back to the button that opened them.
    await tabTo('Close');
    await press('Return');
    await driver.wait(async () => (await driver.findElements(By.css('#ui-root .inset-0'))).length === 0, WAIT_MS);
    assert.equal((await focused()).text, 'Open Instructions');
    await shot('presses-instructions-closed');
  });
});
