'use strict';
// Real mouse and keys through xdotool, for what is outside the page (GTK's context menu, the
// native folder dialog) and for input the page must take as the user's own. There is no window
// manager: the app's window, and with it its web view, sits at 0,0.

const { execFileSync } = require('node:child_process');
const { sleep } = require('./driver');
const png = require('./png');

const XDOTOOL_MS = 10000;

// `type` takes the rest of its command line as text, so each step is its own call.
const xdotool = (...args) => execFileSync('xdotool', args, { timeout: XDOTOOL_MS, encoding: 'utf8' });

// Ids of the visible top-level windows ("search" exits non-zero when nothing matches).
function visibleWindows() {
  try {
    return new Set(xdotool('search', '--onlyvisible', '--name', '.*').split('\n').filter(Boolean));
  } catch {
    return new Set();
  }
}

const geometry = (id) => {
  const [, w, h] = /Geometry: (\d+)x(\d+)/.exec(xdotool('getwindowgeometry', id));
  return { width: Number(w), height: Number(h) };
};

// An element's centre on the screen, scrolled into view first; `frame`: the rectangle of the
// frame it lies in, if any (the driver is then in that frame).
async function centre(element, frame = { x: 0, y: 0 }) {
  const [x, y] = await element.getDriver().executeScript(`
    arguments[0].scrollIntoView({ block: 'center' });
    const r = arguments[0].getBoundingClientRect();
    return [r.x + r.width / 2, r.y + r.height / 2];`, element);
  return [Math.round(frame.x + x), Math.round(frame.y + y)];
}

// A window's picture as it is on the screen now, decoded.
function windowImage(id) {
  const xwd = execFileSync('xwd', ['-silent', '-id', id], { timeout: XDOTOOL_MS, maxBuffer: 64 << 20 });
  return png.decode(execFileSync('/usr/bin/convert', ['xwd:-', '-alpha', 'off', 'PNG24:-'],
    { input: xwd, timeout: XDOTOOL_MS, maxBuffer: 64 << 20 }));
}

// The rows of text in a picture of a menu, top to bottom, each { top, bottom } (bottom
// excluded): the runs of pixel rows holding ink, a pixel far from the menu's ground (its
// commonest colour), inside its border and padding. Greyed-out items count; a separator, a
// faint line, does not.
function textRows(image, inset = 4) {
  const at = (x, y) => (y * image.width + x) * image.channels;
  const counts = new Map();
  for (let i = 0; i < image.pixels.length; i += image.channels) {
    const rgb = image.pixels.readUIntBE(i, 3);
    counts.set(rgb, (counts.get(rgb) ?? 0) + 1);
  }
  const ground = [...counts].sort((a, b) => b[1] - a[1])[0][0];
  const ground3 = [ground >> 16, (ground >> 8) & 0xff, ground & 0xff];
  const inkAt = (x, y) => ground3.some((g, c) => Math.abs(image.pixels[at(x, y) + c] - g) > 64);
  const rows = [];
  let top = -1;
  for (let y = inset; y <= image.height - inset; y++) {
    let ink = false;
    for (let x = inset; y < image.height - inset && x < image.width - inset && !ink; x++) ink = inkAt(x, y);
    if (ink && top < 0) top = y;
    if (!ink && top >= 0) {
      rows.push({ top, bottom: y });
      top = -1;
    }
  }
  return rows;
}

// Right-clicks at a point of the page `driver` drives (inside the frame element `frame`, if
// given) and returns the menu that opened ({ id, width, height, rows: its rows of text }), or
// null when the window took the click without one. The menu is read once it is mapped and
// drawn. That none is coming is known once the page has had the click's contextmenu event: the
// page asks the window for its menu while it handles that event, so the window has decided
// before it hands on the answer to the driver's next script.
async function rightClick(driver, [x, y], { frame } = {}) {
  const inPage = async (script) => {
    if (frame) await driver.switchTo().frame(frame);
    try {
      return await driver.executeScript(script);
    } finally {
      if (frame) await driver.switchTo().defaultContent();
    }
  };
  const seen = await inPage(`
    if (window.__contextMenus === undefined) {
      window.__contextMenus = 0;
      document.addEventListener('contextmenu', () => { window.__contextMenus++; }, true);
    }
    return window.__contextMenus;`);
  const before = visibleWindows();
  xdotool('mousemove', String(x), String(y));
  xdotool('click', '3');
  const opened = () => [...visibleWindows()].filter((id) => !before.has(id));
  const deadline = Date.now() + XDOTOOL_MS;
  let menuIds = [];
  while (menuIds.length === 0 && Date.now() < deadline) {
    menuIds = opened();
    if (menuIds.length === 0 && (await inPage('return window.__contextMenus;')) > seen) {
      menuIds = opened();
      if (menuIds.length === 0) return null;
    }
    if (menuIds.length === 0) await sleep(20);
  }
  if (menuIds.length === 0) throw new Error('the page had no contextmenu event, and no menu opened');
  const [id] = menuIds.map((w) => [w, geometry(w)]).sort(([, a], [, b]) => b.width * b.height - a.width * a.height)[0];
  // Drawn: text shows, and the picture holds still.
  let last;
  while (Date.now() < deadline) {
    const image = windowImage(id);
    const rows = textRows(image);
    if (rows.length > 0 && last && last.pixels.equals(image.pixels)) {
      return { id, width: image.width, height: image.height, rows };
    }
    last = image;
    await sleep(20);
  }
  throw new Error(`the menu (window ${id}) was never drawn`);
}

// Whether the location entry in a picture of the folder dialog shows a selection: the inline
// completion GTK adds to a typed path is selected. The entry is the box drawn in the focus
// colour, the longest run of one colour across the picture's rows that is not its ground; a
// selection is that colour inside the box.
function entryShowsSelection(image) {
  const at = (x, y) => image.pixels.readUIntBE((y * image.width + x) * image.channels, 3);
  // The longest run of one colour in each row: [colour, from, to).
  const runs = [];
  for (let y = 0; y < image.height; y++) {
    let best = [0, 0, 0];
    for (let x = 0, from = 0; x <= image.width; x++) {
      if (x < image.width && at(x, y) === at(from, y)) continue;
      if (x - from > best[2] - best[1]) best = [at(from, y), from, x];
      from = x;
    }
    runs.push(best);
  }
  // The box's top and bottom: the first two rows whose longest run, of the focus colour, spans
  // most of the picture (the ground's runs are the ground's colour; the first such row is the
  // top border, since nothing above the entry is drawn in it).
  const grounds = new Set([runs[0][0], runs[image.height - 1][0]]);
  const borders = runs.map(([colour, from, to], y) => ({ colour, from, to, y }))
    .filter(({ colour, from, to }) => !grounds.has(colour) && to - from > image.width / 2);
  if (borders.length < 2) return false;
  const [top] = borders;
  const bottom = borders.find(({ y, colour }) => y > top.y + 4 && colour === top.colour);
  if (!bottom) return false;
  for (let y = top.y + 2; y < bottom.y - 1; y++) {
    for (let x = top.from + 2; x < top.to - 2; x++) if (at(x, y) === top.colour) return true;
  }
  return false;
}

const completionShown = (dialog) => entryShowsSelection(windowImage(dialog));

// Answers the GTK folder dialog `dialog` (a window id) with `folder`, as a person would: the
// location entry, the whole path typed over what it held, Delete to drop the entry's inline
// completion (a trailing "/", selected) once it shows, Return. GTK completes the typed path
// once it has listed the folder's parent; Return on the completed path would only open the
// folder, and the dialog would stay.
async function answerFolderDialog(dialog, folder, { waitMs = XDOTOOL_MS } = {}) {
  xdotool('windowfocus', '--sync', dialog);
  xdotool('key', 'ctrl+l');
  xdotool('key', 'ctrl+a');
  xdotool('type', folder);
  const deadline = Date.now() + waitMs;
  while (!completionShown(dialog)) {
    if (Date.now() > deadline) throw new Error(`the folder dialog completed no ${folder}`);
    await sleep(20);
  }
  xdotool('key', 'Delete');
  xdotool('key', 'Return');
  // A key pressed once the dialog is gone would reach the main window.
  const open = () => visibleWindows().has(dialog);
  while (open() && Date.now() < deadline) await sleep(20);
  if (open()) throw new Error(`the folder dialog did not take ${folder}`);
}

module.exports = { xdotool, visibleWindows, centre, rightClick, answerFolderDialog, entryShowsSelection };
