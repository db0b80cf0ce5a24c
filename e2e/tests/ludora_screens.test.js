'use strict';
// The screens of ludora beside practice, in the real window, as a tutor uses them: the embedded
// library opened in a fresh folder through the native dialog, a few exercises practised, then
// the scores, the settings with the mastered list, the manual, the dictionary and every route,
// and a restart on the same folder. One session per start; the steps build on each other.

const { describe, before, after, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By, until } = require('selenium-webdriver');
const png = require('../support/png');
const { WAIT_MS, startLudora, localDictionary, chooseFolder, query, screenshot, pageHelpers } = require('../support/ludora');

const CONTENT = path.join(__dirname, '..', '..', 'content');
const TRACKS = ['symbols', 'words', 'sentences'];
const LEGEND = ['⭐ Not started', '🔵🔒 Marked as mastered', '🔵 Mastered', '🟢 Good', '🟡 Ok', '🟠 Bad', '🔴 Very bad'];

// The courses of the three score lists as the course library holds them: per track, by level,
// each with its lessons and their exercises.
function libraryCourses() {
  const courses = {};
  for (const track of TRACKS) {
    const levels = fs
      .readdirSync(path.join(CONTENT, track))
      .filter((level) => fs.existsSync(path.join(CONTENT, track, level, 'course.json')))
      .sort((a, b) => Number(a) - Number(b));
    courses[track] = levels.map((level) => {
      const dir = path.join(CONTENT, track, level);
      const id = `ludora::en::${track}::${level}`;
      const lessons = fs
        .readdirSync(dir)
        .filter((lesson) => fs.existsSync(path.join(dir, lesson, 'lesson.json')))
        .map((lesson) => {
          const manifest = JSON.parse(fs.readFileSync(path.join(dir, lesson, 'lesson.json'), 'utf8'));
          return { id: `${id}::${lesson}`, exercises: manifest.lesson_types.map((t) => `${id}::${lesson}::${t}`) };
        });
      return { id, name: `${track[0].toUpperCase()}${track.slice(1)} - Level ${level}`, lessons };
    });
  }
  return courses;
}

function label(withText, marked, score) {
  const rows = [
    [marked, '🔵🔒', 'Marked as mastered'],
    [score === 0, '⭐', 'Not started'],
    [score >= 4.5, '🔵', 'Mastered'],
    [score >= 3.7, '🟢', 'Good'],
    [score >= 3.0, '🟡', 'Ok'],
    [score >= 2.0, '🟠', 'Bad'],
    [true, '🔴', 'Very bad'],
  ];
  const [, emoji, words] = rows.find(([holds]) => holds);
  return withText ? `${emoji} ${words}` : emoji;
}

describe('the screens in the real window', () => {
  let session;
  let driver;
  let page;
  let folder;
  let dictionary;
  const courses = libraryCourses();

  const trials = () =>
    query(folder, 'practice_stats.db',
      'SELECT u.unit_id, p.score FROM practice_stats p JOIN uids u ON u.unit_uid = p.unit_uid ORDER BY p.id');
  const mastered = () => query(folder, 'blacklist.db', 'SELECT unit_id FROM blacklist').map((r) => r[0]);
  const settingsFile = () => JSON.parse(fs.readFileSync(path.join(folder, '.vantu', 'ludora_settings.json'), 'utf8'));
  const clickLink = async (text) => (await driver.findElement(By.linkText(text))).click();
  const location = () => driver.executeScript('return location.pathname;');
  const byText = (tag, text) => driver.wait(until.elementLocated(By.xpath(`//${tag}[normalize-space()="${text}"]`)), WAIT_MS);
  // A screenshot once the page has painted what the DOM holds (two animation frames later),
  // scrolled so that `css` (or the top of the screen) is in view.
  const shot = async (name, css) => {
    await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const target = arguments[0] && document.querySelector(arguments[0]);
      if (target) target.scrollIntoView({ block: 'start' });
      else document.querySelector('#ui-root .overflow-auto').scrollTop = 0;
      requestAnimationFrame(() => requestAnimationFrame(() => done()));`, css ?? null);
    return screenshot(driver, name);
  };
  const exampleStates = () => page.exampleStates();
  const waitForFreshExercise = () => page.waitForFreshExercise();
  const lessonTitle = async () => (await page.find('#ui-root .text-2xl i')).getText();
  // The class of the first revealed example.
  const exampleClass = async () => (await page.find('#ui-root .border-t-2 .prose')).getAttribute('class');
  // The rows of the open score lists: [course name, label].
  const scoreRows = () =>
    driver.executeScript(`
      return [...document.querySelectorAll('#ui-root .mx-6 > div')]
        .filter((row) => row.className === 'flex flex-row')
        .map((row) => [row.children[0].textContent, row.children[2].textContent]);`);
  const openScoreLists = async () => {
    await clickLink('Scores');
    await byText('div', 'Legend');
    for (const plus of await page.buttonsNamed('+')) await plus.click();
    await driver.wait(async () => (await page.buttonsNamed('-')).length === 3, WAIT_MS);
  };
  // What the lists must show, from the stored trials and the mastered list: an exercise with
  // trials that were all scored five scores five, one without trials zero; a lesson scores the
  // mean of its exercises, a course the mean of its lessons that are not mastered.
  const expectedRows = (withText) => {
    const scored = new Map();
    for (const [unit, score] of trials()) scored.set(unit, [...(scored.get(unit) ?? []), Number(score)]);
    for (const scores of scored.values()) assert.ok(scores.every((s) => s === 5), 'only fives are recorded here');
    const marked = new Set(mastered());
    return TRACKS.flatMap((track) =>
      courses[track].map((course) => {
        const lessons = course.lessons.filter((lesson) => !marked.has(lesson.id));
        const lessonScores = lessons.map(
          (lesson) => lesson.exercises.reduce((sum, e) => sum + (scored.has(e) ? 5 : 0), 0) / lesson.exercises.length);
        const score = lessonScores.length ? lessonScores.reduce((a, b) => a + b, 0) / lessonScores.length : 0;
        return [course.name, label(withText, marked.has(course.id), score)];
      }));
  };

  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ludora-screens-'));
    dictionary = await localDictionary();
    session = await startLudora();
    driver = session.driver;
    page = pageHelpers(driver);
  });
  after(async () => {
    if (session) await session.stop();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  test('the home screen shows the name and the cover picture', async () => {
    const logo = await page.find('#logo');
    const decoded = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      document.getElementById('logo').decode().then(() => done(true), () => done(false));`);
    assert.equal(decoded, true, 'the cover picture did not load');
    assert.equal(await (await page.find('#ui-root .text-4xl i')).getText(), 'Ludora');
    const box = await logo.getRect();
    assert.ok(box.width > 200 && box.height > 200, `the picture is ${box.width}x${box.height}`);
    // A decoded picture may reach the screen a frame later.
    let colours = 0;
    for (let i = 0; i < 20 && colours <= 8; i++) {
      const image = png.decode(fs.readFileSync(await screenshot(driver, 'screens-home')));
      colours = png.coloursIn(image, box).size;
      if (colours <= 8) await driver.sleep(100);
    }
    assert.ok(colours > 8, 'the picture area is blank');
  });

  test('before a library is open, the manual is there with its sections folded', async () => {
    assert.deepEqual(await page.linkTexts(), ['Home', 'Practice', 'Help']);
    await clickLink('Help');
    await byText('div', 'Software Updates');
    assert.equal(await location(), '/help');
    assert.equal((await page.buttonsNamed('+')).length, 6);
    assert.equal((await driver.findElements(By.css('#ui-root .prose'))).length, 0);
    const version = await driver.findElement(By.xpath('//p[contains(., "current version is")]'));
    assert.equal(await version.getText(), 'Ludora current version is 1.0.0.');
    for (const text of ['full manual', 'installation instructions']) {
      const href = await (await driver.findElement(By.linkText(text))).getAttribute('href');
      assert.match(href, /^https:\/\//, `${text} leads to ${href}`);
    }

    // Open one section: its Markdown is rendered, and the others stay folded.
    const header = await driver.findElement(By.xpath('//div[contains(@class, "flex-row")][normalize-space(text())="Word Lessons"]'));
    await header.findElement(By.css('button')).click();
    const prose = await page.find('#ui-root .prose');
    await driver.wait(async () => (await prose.getText()).includes('Tier 2'), WAIT_MS);
    assert.equal((await driver.findElements(By.css('#ui-root .prose h4'))).length, 5);  // the spelling rules and tiers 0 to 3
    assert.equal((await page.buttonsNamed('+')).length, 5);
    await shot('screens-help', '#ui-root .prose h4');

    // A new visit starts folded again.
    await clickLink('Home');
    await page.find('#logo');
    await clickLink('Help');
    await byText('div', 'Software Updates');
    assert.equal((await page.buttonsNamed('+')).length, 6);
  });

  test('opening the folder and practising four exercises, every example right', async () => {
    await clickLink('Practice');
    await chooseFolder(async () => (await page.buttonNamed('Select folder')).click(), folder);
    await page.buttonNamed('Next lesson');
    for (let i = 0; i < 4; i++) {
      await waitForFreshExercise();
      for (const reveal of await page.buttonsNamed('Reveal example')) await reveal.click();
      for (const mark of await page.buttonsNamed('✗')) await mark.click();
      await driver.wait(async () => (await exampleStates()).every(([shown, right]) => shown && right), WAIT_MS);
      await (await page.buttonNamed('Next lesson')).click();
    }
    await waitForFreshExercise();
    assert.equal(trials().length, 4);
  });

  test('the score lists agree with the stored trials', async () => {
    await openScoreLists();
    const legend = await driver.executeScript(
      'return [...document.querySelectorAll("#ui-root .text-sm > div")].map((d) => d.textContent);');
    assert.deepEqual(legend, LEGEND);
    const rows = await scoreRows();
    assert.deepEqual(rows, expectedRows(false));
    assert.ok(rows.some(([, shown]) => shown !== '⭐'), 'no practised course is listed');
    await shot('screens-scores');
  });

  test('each setting is saved at once and changes the examples', async () => {
    await clickLink('Practice');
    await waitForFreshExercise();
    await (await page.buttonNamed('Reveal example')).click();
    const plain = await exampleClass();
    const [size, font] = [plain.replace(/ font-\[Spectral\]$/, ''), 'font-[Spectral]'];
    assert.ok(plain.endsWith(` ${font}`), plain);
    const larger = { 'prose prose-xl': 'prose prose-2xl', 'prose prose-lg': 'prose prose-xl',
      'prose prose-base max-w-5xl': 'prose prose-lg max-w-5xl' }[size];
    assert.ok(larger, `unexpected size classes ${size}`);

    const steps = [
      { box: 0, file: { use_larger_font: true, use_dyslexia_font: false, show_score_labels: false }, cls: `${larger} ${font}` },
      { box: 1, file: { use_larger_font: true, use_dyslexia_font: true, show_score_labels: false },
        cls: `${larger} font-[OpenDyslexic] tracking-wider` },
      { box: 0, file: { use_larger_font: false, use_dyslexia_font: true, show_score_labels: false },
        cls: `${size} font-[OpenDyslexic] tracking-wider` },
      { box: 2, file: { use_larger_font: false, use_dyslexia_font: true, show_score_labels: true },
        cls: `${size} font-[OpenDyslexic] tracking-wider` },
    ];
    for (const step of steps) {
      await clickLink('Settings');
      await byText('div', 'Accessibility');
      const boxes = await driver.findElements(By.css('#ui-root input[type="checkbox"]'));
      assert.equal(boxes.length, 3);
      await boxes[step.box].click();
      await driver.wait(async () => {
        try {
          return JSON.stringify(settingsFile()) === JSON.stringify(step.file);
        } catch {
          return false;
        }
      }, WAIT_MS, `the settings file never read ${JSON.stringify(step.file)}`);
      const checked = await Promise.all(
        (await driver.findElements(By.css('#ui-root input[type="checkbox"]'))).map((b) => b.isSelected()));
      assert.deepEqual(checked, [step.file.use_larger_font, step.file.use_dyslexia_font, step.file.show_score_labels]);

      await clickLink('Practice');
      await driver.wait(async () => (await exampleClass()) === step.cls, WAIT_MS, `the example never had "${step.cls}"`);
    }
    // The dyslexia-friendly face is the one in use, and the score label has its words.
    const family = await driver.executeScript(
      'return getComputedStyle(document.querySelector("#ui-root .border-t-2 .prose")).fontFamily;');
    assert.match(family, /OpenDyslexic/);
    const loaded = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      document.fonts.load('16px OpenDyslexic').then((faces) => done(faces.length), () => done(0));`);
    assert.ok(loaded > 0, 'the OpenDyslexic font did not load');
    const score = await driver.findElement(By.xpath('//div[starts-with(normalize-space(), "Lesson score: ")]'));
    assert.match(await score.getText(), /^Lesson score: \S+ [A-Z][a-z]/);
    await shot('screens-practice-settings');

    await clickLink('Settings');
    await byText('div', 'Accessibility');
    await shot('screens-settings');
  });

  test('a lesson mastered on the practice screen is listed, and "Remove" takes it off blacklist.db', async () => {
    await clickLink('Practice');
    const master = await page.buttonNamed('Master lesson');
    const lesson = await lessonTitle();
    await master.click();
    await driver.wait(async () => mastered().length === 1, WAIT_MS, 'nothing reached blacklist.db');
    // The engine may have nothing more to offer right now; either way the lesson has gone.
    await driver.wait(async () => {
      const none = await driver.findElements(By.xpath('//div[normalize-space()="No lessons available"]'));
      const states = await exampleStates();
      return none.length > 0 || (states.length > 0 && states.every(([shown]) => !shown));
    }, WAIT_MS, 'the practice screen did not move on');
    assert.notEqual(await lessonTitle().catch(() => ''), lesson);

    await clickLink('Settings');
    const row = await byText('div', lesson);
    assert.equal(await row.getAttribute('class'), 'text-l');
    assert.equal((await page.buttonsNamed('Remove')).length, 1);
    await shot('screens-mastered');

    await (await page.buttonNamed('Remove')).click();
    await byText('div', 'No mastered lessons or courses');
    assert.deepEqual(mastered(), []);
    await clickLink('Practice');
    await waitForFreshExercise();
  });

  test('every route is reached by clicking the navigation bar', async () => {
    // Each with an element that only its screen shows.
    const routes = [['Home', '/', '#logo'], ['Practice', '/practice', '.border-t-2'], ['Dictionary', '/dictionary', 'iframe'],
      ['Scores', '/scores', '.text-sm'], ['Settings', '/settings', 'input[type="checkbox"]'], ['Help', '/help', '.underline']];
    assert.deepEqual(await page.linkTexts(), routes.map(([name]) => name));
    for (const [name, route, shown] of routes) {
      await clickLink(name);
      await driver.wait(async () => (await location()) === route, WAIT_MS, `${name} did not lead to ${route}`);
      const underlined = await driver.executeScript(
        'return [...document.querySelectorAll("#ui-root a")].filter((a) => a.classList.contains("border-b-2")).map((a) => a.textContent);');
      assert.deepEqual(underlined, [name]);
      await page.find(`#ui-root ${shown}`);
      await shot(`screens-route-${route === '/' ? 'home' : route.slice(1)}`);
    }
  });

  test('the dictionary frame follows the typed word', async () => {
    await clickLink('Dictionary');
    const input = await page.find('#ui-root input');
    await page.find('#ui-root iframe');
    const base = await page.frameSrc();
    assert.equal(base, dictionary.base);
    for (const [key, word] of [['c', 'c'], ['a', 'ca'], ['t', 'cat']]) {
      await input.sendKeys(key);
      await driver.wait(async () => (await page.frameSrc()) === base + word, WAIT_MS);
    }
    // The frame loads the word's page, and the shot shows it.
    await driver.wait(() => dictionary.requests.includes('/wiki/cat'), WAIT_MS, 'the frame asked for no page of "cat"');
    const frame = await page.find('#ui-root iframe');
    await driver.switchTo().frame(frame);
    try {
      await driver.wait(until.elementLocated(By.xpath('//h1[contains(., \'"cat"\')]')), WAIT_MS);
    } finally {
      await driver.switchTo().defaultContent();
    }
    assert.equal(await (await byText('i', 'Powered by Wiktionary')).isDisplayed(), true);
    await shot('screens-dictionary');
    await clickLink('Home');
    await clickLink('Dictionary');
    assert.equal(await (await page.find('#ui-root iframe')).getAttribute('src'), base);
  });

  test('after a restart on the same folder the scores and settings are kept', async () => {
    await openScoreLists();
    const rows = await scoreRows();
    assert.deepEqual(rows, expectedRows(true));
    const file = settingsFile();

    await session.stop();
    session = undefined;
    session = await startLudora();
    driver = session.driver;
    page = pageHelpers(driver);
    await clickLink('Practice');
    await chooseFolder(async () => (await page.buttonNamed('Select folder')).click(), folder);
    await page.buttonNamed('Next lesson');

    await openScoreLists();
    assert.deepEqual(await scoreRows(), rows);
    await shot('screens-scores-restarted');
    await clickLink('Settings');
    await byText('div', 'Accessibility');
    const checked = await Promise.all(
      (await driver.findElements(By.css('#ui-root input[type="checkbox"]'))).map((b) => b.isSelected()));
    assert.deepEqual(checked, [file.use_larger_font, file.use_dyslexia_font, file.show_score_labels]);
    assert.deepEqual(settingsFile(), file);
  });
});
