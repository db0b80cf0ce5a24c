'use strict';
// Real mouse and keys through xdotool, for what is outside the page (GTK's context menu, the
// native folder dialog) and for input the page must take as the user's own. There is no window
// manager: the app's window, and with it its web view, sits at 0,0.

const { execFileSync } = require('node:child_process');
const { sleep } = require('./driver');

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

// Right-clicks at a point and returns the menu that opened (its window's size), or null when
// none did within `waitMs`. The menu's items are 25 pixels high in Xvfb's default theme, with 8
// of padding.
async function rightClick([x, y], waitMs = 700) {
  const before = visibleWindows();
  xdotool('mousemove', String(x), String(y));
  xdotool('click', '3');
  const deadline = Date.now() + waitMs;
  while (Date.now() < deadline) {
    const opened = [...visibleWindows()].filter((id) => !before.has(id));
    if (opened.length > 0) {
      await sleep(200);  // drawn
      const menu = opened.map(geometry).sort((a, b) => b.width * b.height - a.width * a.height)[0];
      return { ...menu, items: Math.round((menu.height - 8) / 25) };
    }
    await sleep(50);
  }
  return null;
}

// Answers the GTK folder dialog `dialog` (a window id) with `folder`, as a person would: the
// location entry, the whole path typed over what it held, Delete to drop the entry's inline
// completion (a trailing "/"), Return. The completion comes when GTK has listed the folder's
// parent, which may be after Delete: Return then only opens the folder, and the dialog stays,
// so the next try types the path again. Return is only ever pressed on the typed path: on what
// the entry held after such a step it would select the folder the dialog shows instead.
async function answerFolderDialog(dialog, folder, { tries = 3, closeMs = 5000 } = {}) {
  const open = () => visibleWindows().has(dialog);
  for (let i = 0; i < tries && open(); i++) {
    xdotool('windowfocus', '--sync', dialog);
    xdotool('key', 'ctrl+l');
    xdotool('key', 'ctrl+a');
    xdotool('type', folder);
    await sleep(300);  // most often the completion is there by now, and Delete takes it
    xdotool('key', 'Delete');
    xdotool('key', 'Return');
    // A key pressed once the dialog is gone would reach the main window.
    const deadline = Date.now() + closeMs;
    while (open() && Date.now() < deadline) await sleep(50);
  }
  if (open()) throw new Error(`the folder dialog did not take ${folder}`);
}

module.exports = { xdotool, visibleWindows, centre, rightClick, answerFolderDialog };
