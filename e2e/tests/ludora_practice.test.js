'use strict';
// The practice screen of ludora in its real window: the embedded library opened into a fresh
// folder through the native dialog, examples revealed and marked, and the four lesson buttons.
// One session for the file; the steps build on each other.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By, until } = require('selenium-webdriver');
const png = require('../support/png');
const {
  WAIT_MS,
  startLudora,
  cancelDialog,
  chooseFolder,
  query,
  screenshot,
  pageHelpers,
  median,
} = require('../support/ludora');

// The score the share of examples marked right earns.
function masteryScore(right, total) {
  const share = right / total;
  if (share >= 0.9) return 5;
  if (share >= 0.7) return 4;
  if (share >= 0.5) return 3;
  if (share >= 0.3) return 2;
  return 1;
}

// Another program (the sqlite3 shell) holding the write lock of one of the folder's stores, as
// a sync tool or a second copy of the program would; resolves once it holds it. `release()`
// lets go and resolves when the shell has ended.
function holdWriteLock(folder, db) {
  const shell = spawn('sqlite3', [path.join(folder, '.vantu', db)], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  const ended = new Promise((resolve) => shell.on('close', resolve));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no write lock on ${db}`)), WAIT_MS);
    shell.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('held')) {
        clearTimeout(timer);
        resolve({
          release: async () => {
            shell.stdin.end('ROLLBACK;\n.quit\n');
            await ended;
          },
        });
      }
    });
    shell.on('error', reject);
    shell.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  });
}

describe('practising in the real window', () => {
  let session;
  let driver;
  let page;
  let folder;
  const figures = {};

  const title = async () => (await page.find('#ui-root i')).getText();
  const trials = () =>
    query(folder, 'practice_stats.db',
      'SELECT u.unit_id, p.score FROM practice_stats p JOIN uids u ON u.unit_uid = p.unit_uid ORDER BY p.id');
  const mastered = () => query(folder, 'blacklist.db', 'SELECT unit_id FROM blacklist').map((r) => r[0]);
  const countLine = async () =>
    (await driver.findElement(By.xpath('//div[starts-with(normalize-space(), "Mastered ") and contains(., " examples")]'))).getText();
  // The rows of the examples box: [revealed?, marked right?] per example.
  const exampleStates = () =>
    driver.executeScript(`
      const rows = [...document.querySelectorAll('#ui-root .border-t-2 > div')];
      return rows.map((row) => {
        const buttons = [...row.querySelectorAll('button')].map((b) => b.textContent.trim());
        return [!buttons.includes('Reveal example'), buttons.includes('✓')];
      });`);
  // Reveals the first example, so that a newly shown exercise (all hidden) can be told apart.
  const revealFirst = async () => {
    const [reveal] = await page.buttonsNamed('Reveal example');
    if (reveal) await reveal.click();
    await driver.wait(async () => (await exampleStates()).some(([shown]) => shown), WAIT_MS);
  };
  const waitForFreshExercise = async () => {
    try {
      await driver.wait(async () => {
        const states = await exampleStates();
        return states.length > 0 && states.every(([shown, right]) => !shown && !right);
      }, WAIT_MS);
    } catch {
      const file = await screenshot(driver, 'ludora-no-new-exercise');
      throw new Error(`no new exercise was shown (see ${file}; mastered: ${mastered().join(', ')})`);
    }
  };

  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ludora-library-'));
    session = await startLudora();
    driver = session.driver;
    page = pageHelpers(driver);
    figures.startupMs = session.startupMs;
  });
  after(async () => {
    if (session) await session.stop();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
    if (Object.keys(figures).length) console.log(`figures: ${JSON.stringify(figures)}`);
  });

  test('the window opens on the home screen with three links', async () => {
    assert.equal(await driver.getTitle(), 'Ludora');
    assert.deepEqual(await page.linkTexts(), ['Home', 'Practice', 'Help']);
    // The style sheet and both families, in each weight and style, reached the page.
    const loaded = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const faces = ['16px Spectral', 'bold 16px Spectral', 'italic 16px Spectral',
        '16px OpenDyslexic', 'bold 16px OpenDyslexic', 'italic 16px OpenDyslexic'];
      Promise.all(faces.map((f) => document.fonts.load(f).then((found) => found.map((x) => x.status)), () => ['error']))
        .then((all) => done(all.map((s) => s.join())), () => done(['error']));`);
    assert.deepEqual(loaded, Array(6).fill('loaded'));
    // The icon the page links is served, and is a picture. (The page's policy lets it load
    // pictures from its own origin, but fetch nothing.)
    const icon = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const picture = new Image();
      picture.onload = () => done([picture.naturalWidth, picture.naturalHeight]);
      picture.onerror = () => done('not a picture');
      picture.src = document.querySelector('link[rel="icon"]').href;`);
    assert.ok(Array.isArray(icon) && icon[0] > 0 && icon[0] === icon[1], `icon: ${icon}`);
    const root = await page.find('#ui-root > div');
    assert.equal(await root.getCssValue('background-color'), 'oklch(0.987 0.022 95.277)');
    await screenshot(driver, 'ludora-home');
  });

  test('the practice screen welcomes the tutor, and a cancelled dialog changes nothing', async () => {
    await (await driver.findElement(By.linkText('Practice'))).click();
    await page.find('#ui-root ul li');
    assert.equal(await (await page.find('#ui-root i')).getText(), 'Welcome to Ludora!');
    await screenshot(driver, 'ludora-welcome');

    await cancelDialog(async () => (await page.buttonNamed('Select folder')).click());
    await page.buttonNamed('Select folder');
    assert.deepEqual(await page.linkTexts(), ['Home', 'Practice', 'Help']);
    assert.equal(fs.existsSync(path.join(folder, '.vantu')), false);
  });

  test('a folder the engine cannot open shows the error, which can be dismissed', async () => {
    // A file where the engine keeps its folder.
    const broken = fs.mkdtempSync(path.join(os.tmpdir(), 'ludora-broken-'));
    try {
      fs.writeFileSync(path.join(broken, '.vantu'), 'not a folder');
      await chooseFolder(async () => (await page.buttonNamed('Select folder')).click(), broken);
      const message = await page.find('.ui-error-message');
      assert.notEqual((await message.getText()).trim(), '');
      assert.deepEqual(await page.linkTexts(), ['Home', 'Practice', 'Help']);
      await screenshot(driver, 'ludora-open-error');
      await (await page.find('.ui-error-dismiss')).click();
      await driver.wait(async () => (await driver.findElements(By.css('.ui-error'))).length === 0, WAIT_MS);
      await page.buttonNamed('Select folder');
    } finally {
      fs.rmSync(broken, { recursive: true, force: true });
    }
  });

  test('choosing a folder opens the embedded library there and shows an exercise', async () => {
    await chooseFolder(async () => (await page.buttonNamed('Select folder')).click(), folder);
    await page.buttonNamed('Next lesson');
    assert.deepEqual(await page.linkTexts(), ['Home', 'Practice', 'Dictionary', 'Scores', 'Settings', 'Help']);
    assert.ok(fs.existsSync(path.join(folder, '.vantu', 'practice_stats.db')));
    await waitForFreshExercise();
    const states = await exampleStates();
    assert.equal(await countLine(), `Mastered 0 of ${states.length} examples`);
    await screenshot(driver, 'ludora-exercise');
  });

  test('every example is revealed and marked, and "Next lesson" records the score of the marks', async () => {
    const shown = await title();
    for (const reveal of await page.buttonsNamed('Reveal example')) await reveal.click();
    await driver.wait(async () => (await exampleStates()).every(([s]) => s), WAIT_MS, 'an example stayed hidden');
    // Mark every example right, then (with more than one) one wrong again: the toggle goes both
    // ways. The welcome letter has one example, and marked right it opens the library.
    for (const mark of await page.buttonsNamed('✗')) await mark.click();
    const total = (await exampleStates()).length;
    await driver.wait(async () => (await countLine()) === `Mastered ${total} of ${total} examples`, WAIT_MS);
    let right = total;
    if (total > 1) {
      const [first] = await page.buttonsNamed('✓');
      await first.click();
      right -= 1;
      await driver.wait(async () => (await countLine()) === `Mastered ${right} of ${total} examples`, WAIT_MS);
    }
    assert.equal((await page.buttonsNamed('✓')).length, right);
    assert.equal((await page.buttonsNamed('✗')).length, total - right);
    await screenshot(driver, 'ludora-marked');

    assert.deepEqual(trials(), []);
    await (await page.buttonNamed('Next lesson')).click();
    await waitForFreshExercise();
    const rows = trials();
    assert.equal(rows.length, 1);
    const [exerciseId, score] = rows[0];
    assert.equal(Number(score), masteryScore(right, total));
    // The title named the scored exercise's lesson.
    const named = /^(\w+) - Level (\S+) - (.+)$/.exec(shown);
    if (named) assert.ok(exerciseId.includes(`::${named[1].toLowerCase()}::${named[2]}::${named[3]}::`), `${exerciseId} vs ${shown}`);
    else assert.equal(shown, 'Welcome Letter');
  });

  test('"Skip lesson" moves on without a score', async () => {
    const before = trials().length;
    await revealFirst();
    await (await page.buttonNamed('Skip lesson')).click();
    await waitForFreshExercise();
    assert.equal(trials().length, before);
  });

  test('"Master course" and "Master lesson" mark the units and move on', async () => {
    // Past the welcome letter, which opens everything else. (The course goes first: mastering
    // the one lesson of a course before its course holds back the courses after it.)
    const skipWelcome = async () => {
      for (let i = 0; i < 10 && (await title()) === 'Welcome Letter'; i++) {
        await revealFirst();
        await (await page.buttonNamed('Skip lesson')).click();
        await waitForFreshExercise();
      }
      assert.notEqual(await title(), 'Welcome Letter');
    };
    await skipWelcome();
    await revealFirst();
    const shown = await title();
    const course = /^(\w+ - Level \S+) - /.exec(shown)?.[1] ?? shown;
    await (await page.buttonNamed('Master course')).click();
    await waitForFreshExercise();
    assert.equal(mastered().length, 1);
    assert.ok(!(await title()).startsWith(course), `still in ${course}`);

    await skipWelcome();
    await revealFirst();
    const lesson = await title();
    await (await page.buttonNamed('Master lesson')).click();
    await waitForFreshExercise();
    assert.equal(mastered().length, 2);
    assert.notEqual(await title(), lesson);
    await screenshot(driver, 'ludora-after-mastering');
  });

  // A press whose store write fails (its file locked by another program) shows the engine's
  // message and leaves the exercise as it was, marks included; once the file is free and the
  // message dismissed, the same press works.
  const failedPresses = [
    { button: 'Master lesson', db: 'blacklist.db', name: 'ludora-master-failed', grows: () => mastered().length },
    { button: 'Next lesson', db: 'practice_stats.db', name: 'ludora-score-failed', grows: () => trials().length },
  ];
  for (const { button, db, name, grows } of failedPresses) {
    test(`"${button}" with ${db} locked shows the failure and stays on the exercise`, async () => {
      await revealFirst();
      const shown = await title();
      const states = await exampleStates();
      const before = { trials: trials().length, mastered: mastered().length };
      const stored = grows();
      const lock = await holdWriteLock(folder, db);
      try {
        await (await page.buttonNamed(button)).click();
        const message = await page.find('.ui-error-message');
        assert.notEqual((await message.getText()).trim(), '');
        assert.equal(await title(), shown);
        assert.deepEqual(await exampleStates(), states);
        assert.deepEqual({ trials: trials().length, mastered: mastered().length }, before);
        // The title and the message together.
        await driver.executeScript("document.querySelector('#ui-root i').scrollIntoView({ block: 'center' });");
        await screenshot(driver, name);
      } finally {
        await lock.release();
      }
      await (await page.find('.ui-error-dismiss')).click();
      await driver.wait(async () => (await driver.findElements(By.css('.ui-error'))).length === 0, WAIT_MS);
      await (await page.buttonNamed(button)).click();
      await waitForFreshExercise();
      assert.equal((await driver.findElements(By.css('.ui-error'))).length, 0);
      assert.equal(grows(), stored + 1);
    });
  }

  test('the instructions open in a modal over the exercise and close again', async () => {
    // Not every lesson has instructions: skip to one that does.
    let open = [];
    for (let i = 0; i < 30 && open.length === 0; i++) {
      open = await page.buttonsNamed('Open Instructions');
      if (open.length === 0) {
        await revealFirst();
        await (await page.buttonNamed('Skip lesson')).click();
        await waitForFreshExercise();
      }
    }
    assert.equal(open.length, 1, 'no exercise with instructions came up');
    await open[0].click();
    const heading = await driver.wait(until.elementLocated(By.xpath('//h2[normalize-space()="Instructions"]')), WAIT_MS);
    const prose = await page.find('.fixed .prose');
    assert.notEqual((await prose.getText()).trim(), '');
    // The modal covers the window: the lesson buttons cannot be reached.
    const covered = await driver.executeScript(`
      const b = [...document.querySelectorAll('button')].find((x) => x.textContent === 'Next lesson');
      const r = b.getBoundingClientRect();
      return !b.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));`);
    assert.equal(covered, true);
    assert.ok(await heading.isDisplayed());
    await screenshot(driver, 'ludora-instructions');
    await (await page.buttonNamed('Close')).click();
    await driver.wait(async () => (await driver.findElements(By.css('.fixed'))).length === 0, WAIT_MS);
    await page.buttonNamed('Open Instructions');
  });

  test('"Next lesson" shows the next exercise quickly (median of 20)', async () => {
    const times = [];
    for (let i = 0; i < 20; i++) {
      await revealFirst();
      const button = await page.buttonNamed('Next lesson');
      const started = process.hrtime.bigint();
      await button.click();
      await waitForFreshExercise();
      times.push(Number(process.hrtime.bigint() - started) / 1e6);
    }
    figures.nextLessonMedianMs = Number(median(times).toFixed(1));
    figures.nextLessonMaxMs = Number(Math.max(...times).toFixed(1));
    // Twenty more trials, each with no example marked right.
    assert.ok(trials().slice(-20).every(([, score]) => Number(score) === 1));
  });

  test('revealed examples are drawn in the example font, and the buttons below them', async () => {
    for (const reveal of await page.buttonsNamed('Reveal example')) await reveal.click();
    await driver.wait(async () => (await exampleStates()).every(([s]) => s), WAIT_MS, 'an example stayed hidden');
    const family = await driver.executeScript(
      "return getComputedStyle(document.querySelector('#ui-root .prose')).fontFamily;");
    assert.match(family, /Spectral/);
    await driver.executeScript("document.querySelector('#ui-root .border-t-2').scrollIntoView({ block: 'start' });");
    await screenshot(driver, 'ludora-revealed');

    const button = await page.buttonNamed('Next lesson');
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", button);
    const file = await screenshot(driver, 'ludora-buttons');
    const image = png.decode(fs.readFileSync(file));
    const box = await button.getRect();
    assert.ok(png.coloursIn(image, box).size > 8, 'the button area is blank');
  });

  test('a path that names no screen shows the router\'s message', async () => {
    await driver.get('ludora://app/nowhere');
    assert.match(await (await page.find('.ui-route-error')).getText(), /nowhere/);
    await screenshot(driver, 'ludora-unknown-page');
  });
});

describe('practising with the accessibility settings on', () => {
  let session;
  let driver;
  let page;
  let folder;

  before(async () => {
    // Settings made on an earlier run, read when the folder opens.
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ludora-library-'));
    fs.mkdirSync(path.join(folder, '.vantu'));
    fs.writeFileSync(path.join(folder, '.vantu', 'ludora_settings.json'),
      '{"use_larger_font":true,"use_dyslexia_font":true,"show_score_labels":true}');
    session = await startLudora();
    driver = session.driver;
    page = pageHelpers(driver);
  });
  after(async () => {
    if (session) await session.stop();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  test('examples are larger and in the dyslexia-friendly font, and scores have words', async () => {
    await (await driver.findElement(By.linkText('Practice'))).click();
    await chooseFolder(async () => (await page.buttonNamed('Select folder')).click(), folder);
    await driver.wait(until.elementLocated(By.xpath('//div[normalize-space()="Lesson score: ⭐ Not started"]')),
      WAIT_MS, 'no score label with words');
    // Past the long welcome letter to a lesson of short examples.
    for (const mark of await page.buttonsNamed('✗')) await mark.click();
    await (await page.buttonNamed('Next lesson')).click();
    for (let i = 0; i < 10 && (await page.buttonsNamed('Reveal example')).length < 2; i++) {
      // A mark on the lesson shown, so that it cannot pass for the next one.
      await (await page.buttonNamed('✗')).click();
      await page.buttonNamed('✓');
      await (await page.buttonNamed('Skip lesson')).click();
      await page.waitForFreshExercise();
    }
    assert.ok((await page.buttonsNamed('Reveal example')).length > 1, 'no lesson of short examples came up');
    for (const reveal of await page.buttonsNamed('Reveal example')) await reveal.click();
    const example = await page.find('#ui-root .prose');
    assert.match(await example.getAttribute('class'), /^prose prose-2xl font-\[OpenDyslexic\] tracking-wider$/);
    assert.match(await example.getCssValue('font-family'), /OpenDyslexic/);
    await driver.executeScript("document.querySelector('#ui-root .border-t-2').scrollIntoView({ block: 'start' });");
    await screenshot(driver, 'ludora-accessible');
  });
});
