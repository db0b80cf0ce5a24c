// The pronunciation table content/pronunciations.json: every word of the lists and of the
// hand-written texts, each reading as "grapheme=sound ... +ending !rule", sorted, one word a line.
import path from 'node:path';
import { BRITISH, dictionary } from './sources.mjs';
import { trickySet } from './selection.mjs';

// The words of the hand-written sentences, texts and writing lessons (their Markdown lists and
// read-aloud words), and of the generated writing lists. The sounds lessons dictate graphemes
// by their key words.
function textWords(files, content) {
  const words = new Set();
  for (const t of ['sentences', 'texts', 'writing']) {
    for (const [file, text] of files.tree(path.join(content, t), (dir) => dir === 'sounds')) {
      const name = path.basename(file);
      let read = null;
      if (name === 'lesson.json') read = (JSON.parse(text).metadata?.read_aloud ?? []).join(' ');
      else if (name.endsWith('.md')) read = text.replace(/^# .*$/m, '');
      if (read === null) continue;
      for (const m of read.matchAll(/[A-Za-z]+(?:'[A-Za-z]+)?/g)) words.add(m[0].toLowerCase());
    }
  }
  return words;
}

// The table's text, and the words that have no taught reading.
export function pronunciationTable(r, files, content, lists) {
  const table = {};
  const unknown = [];
  for (const word of [...new Set([...lists.flat(), ...textWords(files, content)])].sort()) {
    if (trickySet.has(word) && !dictionary[word]) continue;
    if (word in BRITISH && BRITISH[word].length === 0) { unknown.push(word); continue; }
    const a = r.analyses(word);
    if (a.length) table[word] = a;
    else if (!trickySet.has(word)) unknown.push(word);
  }
  const lines = Object.entries(table).map(([w, a]) => `  ${JSON.stringify(w)}: ${JSON.stringify(a)}`);
  return { text: `{\n${lines.join(',\n')}\n}\n`, unknown };
}
