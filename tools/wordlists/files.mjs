// The files the generator writes, gathered in memory and written at the end: folders it makes
// afresh are removed first. Reads of the tree see the files as they will be.
import fs from 'node:fs';
import path from 'node:path';

export class Files {
  constructor() {
    this.removed = [];  // folders made afresh
    this.texts = new Map();  // path -> text
  }

  remove(dir) { this.removed.push(dir); }
  text(file, text) { this.texts.set(file, text); }
  json(file, value) { this.text(file, `${JSON.stringify(value, null, 2)}\n`); }

  // A lesson: its manifest, and its two example lists in Markdown beside it.
  lesson(dir, manifest, examples, second) {
    this.json(path.join(dir, 'lesson.json'), manifest);
    this.list(path.join(dir, 'examples.md'), manifest.name, examples);
    this.list(path.join(dir, 'second_examples.md'), `${manifest.name}: second group`, second);
  }

  list(file, title, entries) {
    const body = entries.map((e) => `- ${e}`).join('\n');
    this.text(file, `# ${title}\n\n${body}${entries.length ? '\n' : ''}`);
  }

  // Every file below `dir` as it will be, [path, text], less the folders `skip` names.
  tree(dir, skip) {
    const out = [];
    const inside = (p, d) => p.startsWith(d + path.sep);
    const walk = (d) => {
      if (!fs.existsSync(d)) return;
      for (const entry of fs.readdirSync(d, { withFileTypes: true })) {
        const p = path.join(d, entry.name);
        if (entry.isDirectory()) {
          if (!skip(entry.name) && !this.removed.includes(p)) walk(p);
        } else if (!this.texts.has(p) && !this.removed.some((r) => inside(p, r))) {
          out.push([p, fs.readFileSync(p, 'utf8')]);
        }
      }
    };
    walk(dir);
    for (const [p, text] of this.texts) {
      const parts = path.relative(dir, p).split(path.sep);
      if (inside(p, dir) && !parts.slice(0, -1).some(skip)) out.push([p, text]);
    }
    return out;
  }

  write() {
    for (const dir of this.removed) fs.rmSync(dir, { recursive: true, force: true });
    for (const [file, text] of this.texts) {
      fs.mkdirSync(path.dirname(file), { recursive: true });
      fs.writeFileSync(file, text);
    }
  }
}
