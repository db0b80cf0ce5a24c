// Derives the symbols, words and writing courses of content/ and the pronunciation table
// content/pronunciations.json from a pronouncing dictionary, corrected to British English, and a
// spoken-English frequency list, with the library builder as the judge of every word.
//
// A word is decodable at a level when its spelling splits into graphemes taught so far and each
// grapheme stands for a taught sound in the word's pronunciation. The generator proposes the
// splits; `library_builder judge` says which decode, which spellings are open, which words the
// word lists keep out, and of which bases and endings a word may be joined. Each word goes to the
// first words level whose pattern it fits.
//
// Run from the checkout, after `scripts/setup` and a build:
//   node tools/wordlists/generate.mjs [--builder PATH]
// The builder is PATH, else $LUDORA_LIBRARY_BUILDER, else build/tools/library_builder of the
// checkout (`cmake --build build --target regenerate_content` runs it so). The output under
// content/ is committed and reviewed, so the build never needs this script. Hand-written
// lessons (sentences, stories, dictated sentences) are left alone, but their words go into the
// pronunciation table.
//
// The files: phonics.mjs (the phonics order), sources.mjs (the word sources), readings.mjs
// (splits, endings, the table's readings), judge.mjs (the builder's verdicts), selection.mjs
// (the words of each level), courses.mjs (symbols and words courses), writing.mjs (writing
// courses), table.mjs (the pronunciation table), files.mjs (the files written), prose/ (the
// lesson prose).
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { SYMBOLS, WORDS, WRITING, correspondences } from './phonics.mjs';
import { derivedLists, here } from './sources.mjs';
import { Judge } from './judge.mjs';
import { makeReadings, symbolsSet } from './readings.mjs';
import { everydaySet, selectWords } from './selection.mjs';
import { rare, writeSymbols, writeWords } from './courses.mjs';
import { writeWriting, writingSet } from './writing.mjs';
import { pronunciationTable } from './table.mjs';
import { Files } from './files.mjs';

const root = path.resolve(here, '../..');
const content = path.join(root, 'content');
const { values: args } = parseArgs({ options: { builder: { type: 'string' } } });
const builder = args.builder ?? process.env.LUDORA_LIBRARY_BUILDER
  ?? path.join(root, 'build/tools/library_builder');
if (!fs.existsSync(builder)) {
  throw new Error(`no library builder at ${builder}: build it (cmake --build build --target library_builder) `
    + 'or name it with --builder or LUDORA_LIBRARY_BUILDER');
}

// The lists the builder reads come first, so that its verdicts hold to them.
for (const [name, text] of Object.entries(derivedLists)) fs.writeFileSync(path.join(here, name), text);

const judge = new Judge(builder, here);
const ALL_SHAPES = ['two-syllables', 'final-cluster', 'initial-cluster', 'medial-cluster', 'long-words'];
const taughtUpTo = (upto) => SYMBOLS.slice(0, upto).flatMap(correspondences);
const ALL_ENDINGS = [...new Set(WORDS.flatMap((w) => w.suffixes ?? []))];
const ENDING_RULES = WORDS.flatMap((w) => w.rules ?? []);
for (const s of SYMBOLS) {
  judge.define(symbolsSet(s.level), {
    correspondences: taughtUpTo(s.level), shapes: ALL_SHAPES, endings: ALL_ENDINGS, rules: ENDING_RULES,
  });
}
WRITING.forEach((wr, i) => judge.define(writingSet(i + 1), {
  correspondences: taughtUpTo(wr.upto), rules: WRITING.slice(0, i + 1).flatMap((x) => x.rules ?? []),
}));

// One run of the selection and the courses on the verdicts known so far.
function derive() {
  const r = makeReadings(judge, everydaySet);
  const files = new Files();
  const selection = selectWords(r);
  writeSymbols(files, content);
  writeWords(files, content, selection);
  const figures = writeWriting(files, r, content, selection.lists);
  const table = pronunciationTable(r, files, content, selection.lists);
  files.text(path.join(content, 'pronunciations.json'), table.text);
  return { files, selection, figures, unknown: table.unknown };
}

let result = derive();
while (judge.settle()) result = derive();
const { files, selection, figures, unknown } = result;
if (selection.errors.length) throw new Error(selection.errors.join('\n'));
files.write();

// The table for the review: words per list, the share heard under 10 times per million words,
// and the words the review took out, by reason.
const byReason = (pairs) => {
  const m = new Map();
  for (const [word, why] of pairs) m.set(why, [...(m.get(why) ?? []), word]);
  return [...m].map(([why, ws]) => `${why}: ${ws.join(' ')}`).join('; ') || '-';
};
const report = [
  '| words level | words | under 10 per million | taken out by the review |', '|---|---|---|---|',
  ...WORDS.map((w, i) => {
    const list = selection.lists[i];
    return `| ${w.level} ${w.name} | ${list.length} | ${rare(list)} | ${byReason(selection.removed[i])} |`;
  }),
];
console.log([...report, '', ...figures].join('\n'));
if (unknown.length) console.log(`no taught reading: ${unknown.join(' ')}`);
console.error(`generate: ${judge.batches} batches of questions to ${builder}`);
