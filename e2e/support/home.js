'use strict';
// A home folder of the app's own for a test file, whose Downloads folder already holds the
// user's file that a download of the same name would replace; removed when the process exits.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const HOMEWORK = 'my own homework\n';

// Returns { home, downloads, env, savedFiles, untouched }: `env` points an app at the folder
// (its user-dirs file names the Downloads folder); savedFiles() lists the files of the Downloads
// folder and of the home folder itself with their contents, which stay `untouched` while nothing
// is saved or removed.
function freshHome(prefix) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  process.on('exit', () => fs.rmSync(home, { recursive: true, force: true }));
  const downloads = path.join(home, 'Downloads');
  fs.mkdirSync(downloads);
  fs.writeFileSync(path.join(downloads, 'homework.txt'), HOMEWORK);
  const config = path.join(home, '.config');
  fs.mkdirSync(config);
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  const savedFiles = () =>
    [downloads, home].flatMap((dir) =>
      fs.readdirSync(dir, { withFileTypes: true })
        .filter((e) => e.isFile())
        .map((e) => [path.join(dir, e.name), fs.readFileSync(path.join(dir, e.name), 'utf8')]));
  return {
    home,
    downloads,
    env: { HOME: home, XDG_CONFIG_HOME: config },
    savedFiles,
    untouched: [[path.join(downloads, 'homework.txt'), HOMEWORK]],
  };
}

module.exports = { freshHome };
