// The symbols and words courses: one course a level, each with its lesson.
import path from 'node:path';
import hyphen from 'hyphen/en-gb/index.js';
import { MARKS, SYMBOLS, TRICKY, WORDS, correspondences, trickyUpTo } from './phonics.mjs';
import { fill, prose } from './prose.mjs';
import { perMillion } from './sources.mjs';

export const id = (...parts) => ['ludora', 'en', ...parts].join('::');
export const andList = (xs) =>
  (xs.length > 1 ? `${xs.slice(0, -1).join(', ')} and ${xs.at(-1)}` : xs[0] ?? '');
const keyItem = (g) => `**${g.g}** as in *${g.key}*`;
const keyLine = (g) => `- ${keyItem(g)}${g.also ? `; it also says ${g.also}` : ''}`;
const bold = (x) => `**${x}**`;
const italic = (x) => `*${x}*`;
const NUMBER_WORDS = ['no', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine', 'ten'];
// Single letters whose other sound is their name: i as in find, a as in acorn.
const LETTER_NAMES = { a: 'ai', e: 'ee', i: 'igh', o: 'oa', u: 'yoo' };

// The share of words heard under 10 times per million words of speech.
export const rare = (words) => {
  const plain = words.map((x) => x.replace(/^\*\*(.*?)\*\*.*$/, '$1').toLowerCase());
  const n = plain.filter((x) => !(perMillion.get(x) >= 10)).length;
  return plain.length ? `${Math.round((100 * n) / plain.length)}%` : '-';
};

// What a symbols level teaches: new sounds, each by its first grapheme, second spellings of
// them, and new spellings of sounds taught before, named by the grapheme that first taught them.
// A grapheme of two sounds counts by its first.
function newSounds(s) {
  const firstGrapheme = new Map();
  for (const g of SYMBOLS.slice(0, s.level - 1).flatMap((x) => x.set)) {
    if (!firstGrapheme.has(g.sounds[0].name)) firstGrapheme.set(g.sounds[0].name, g.g);
  }
  const fresh = [];
  const second = [];
  const known = [];
  const here = new Map();
  for (const g of s.set) {
    const sound = g.sounds[0].name;
    if (firstGrapheme.has(sound)) known.push(`**${g.g}** says the sound of **${firstGrapheme.get(sound)}**`);
    else if (here.has(sound)) second.push(`**${g.g}** for **${here.get(sound)}**`);
    else { here.set(sound, g.g); fresh.push(`**${g.g}**`); }
  }
  const sounds = (n) => (n === 1 ? 'sound' : 'sounds');
  const n = s.set.length;
  if (!second.length && !known.length) return `This level teaches ${n} new ${sounds(n)}.`;
  const spellings = (k) =>
    (k === 1 ? 'a new spelling of a sound' : `${NUMBER_WORDS[k]} new spellings of sounds`);
  const knownText = `${spellings(known.length)} the child knows: ${andList(known)}`;
  if (!fresh.length) return `This level teaches no new sound, but ${knownText}.`;
  return `This level teaches ${NUMBER_WORDS[fresh.length]} new ${sounds(fresh.length)}, ${andList(fresh)}`
    + (second.length
      ? `, with ${second.length === 1 ? 'a second spelling' : 'second spellings'}: ${andList(second)}`
      : '')
    + (known.length ? `, and ${knownText}` : '') + '.';
}

// The tricky words a words level mixes in: its own and the last level's new ones, which come up
// often, and six earlier ones; each level takes the next six, so the reviews go round every
// word taught so far.
function trickyReview(level) {
  const recent = [...(TRICKY[level] ?? []), ...(TRICKY[level - 1] ?? [])];
  const earlier = trickyUpTo(level).filter((t) => !recent.includes(t));
  const review = [];
  for (let k = 0; k < Math.min(6, earlier.length); k++) {
    review.push(earlier[((level - 1) * 6 + k) % earlier.length]);
  }
  return [...recent, ...new Set(review)];
}

function marksCourse(files, s, dir, deps) {
  const p = prose.marks;
  files.json(path.join(dir, 'course.json'), {
    name: s.title,
    description: fill(p.description, { phase: s.phase }),
    dependencies: deps,
    metadata: { track: ['symbols'], phase: [String(s.phase)], marks: MARKS },
    instructions: p.instructions,
  });
  files.lesson(path.join(dir, 'marks'), {
    name: p.lesson.name,
    description: p.lesson.description,
    lesson_types: ['reading'],
    instructions: [...p.lesson.instructions, prose.read_right],
  }, [...s.letters].map((l) => l.toUpperCase()), p.lesson.second_examples);
}

function symbolsCourse(files, s, dir, deps) {
  const graphemes = [...new Set(s.set.map((g) => g.g))];
  const before = SYMBOLS.slice(0, s.level - 1);
  const earlier = [...new Set(before.filter((x) => !x.alt).flatMap((x) => x.set.map((g) => g.g)))];
  // Other-sounds levels review the other sounds of the levels before them; the first one, the
  // graphemes the child knows, asked for their first sound, less its own (i is "find" here).
  const earlierAlt = before.filter((x) => x.alt);
  const review = !s.alt ? earlier : earlierAlt.length ? earlierAlt.flatMap((x) => x.set.map(keyItem))
    : earlier.filter((g) => !graphemes.includes(g));
  // Where the sound of the key word is the letter's name (i in find), the name is right.
  const named = [s, ...earlierAlt].flatMap((x) => x.set).filter((g) => LETTER_NAMES[g.g] === g.sounds[0].name)
    .map((g) => `**${g.g}** in *${g.key}*`);
  // A split digraph says its vowel letter's name (a-e in cake), named by the key word of that
  // sound: u-e says its name in *tune*, not in *rude*.
  const saysName = (g) => g.sounds.findIndex((x) => LETTER_NAMES[g.g[0]] === x.name);
  const namedSplit = s.alt ? [] : s.set.filter((g) => g.g[1] === '-' && saysName(g) >= 0)
    .map((g) => `**${g.g}** in *${g.key.split(', ')[saysName(g)] ?? g.key}*`);
  const accepted = [s, ...(s.alt ? earlierAlt : [])].flatMap((x) => x.set)
    .filter((g) => g.accept).map((g) => g.accept);
  const capitalOf = (g) => g.g[0].toUpperCase() + g.g.slice(1, g.g[1] === g.g[0] ? 1 : undefined);
  const capitals = s.capitals ? [...new Set(s.set.map(capitalOf))] : [];
  const c = prose.symbols.course;
  files.json(path.join(dir, 'course.json'), {
    name: s.alt ? `Other sounds of ${graphemes.join(' ')}` : `Sounds ${graphemes.join(' ')}`,
    description: s.alt
      ? `Phase ${s.phase}: other sounds of graphemes the child knows: ${graphemes.join(', ')}.`
      : `Phase ${s.phase} sounds: ${graphemes.join(', ')}.`,
    dependencies: deps,
    metadata: {
      track: ['symbols'], phase: [String(s.phase)], graphemes, correspondences: correspondences(s),
    },
    instructions: s.alt ? [c.other, '', ...s.set.map(keyLine)] : [
      fill(c.new, { sounds: newSounds(s) }),
      '',
      ...s.set.map(keyLine),
      ...(capitals.length ? ['', fill(c.capitals, {
        capitals: andList(capitals.map(bold)), names: andList(s.capitals.map(italic)),
      })] : []),
    ],
  });
  const also = s.set.filter((g) => g.also);
  const l = s.alt ? prose.symbols.other_lesson : prose.symbols.lesson;
  const instructions = s.alt ? [
    l.ask,
    fill(l.mark, {
      named: named.length ? fill(l.named, { graphemes: andList(named) }) : '',
      accepted: accepted.length ? ` ${accepted.join(' ')}` : '',
    }),
    earlierAlt.length ? fill(l.review, { levels: earlierAlt.length === 1 ? 'level' : 'levels' }) : l.first,
  ] : [
    l.ask,
    ...(capitals.length ? [fill(l.capitals, { capitals: andList(capitals) })] : []),
    fill(l.mark, {
      named: namedSplit.length ? fill(l.named, { graphemes: andList(namedSplit) }) : '',
      also: also.length ? fill(l.also, {
        graphemes: andList(also.map((g) => bold(g.g))), sounds: also.map((g) => g.also).join('; '),
      }) : '',
    }),
    earlier.length ? l.review : l.first,
  ];
  const capitalsText = capitals.length ? `, and the capitals ${andList(capitals)}` : '';
  files.lesson(path.join(dir, 'sounds'), {
    name: s.alt ? `Other sounds of ${graphemes.join(' ')}` : `The sounds ${graphemes.join(' ')}`,
    description: `Say the sound of each grapheme: ${graphemes.join(', ')}${capitalsText}.`,
    lesson_types: ['reading'],
    instructions,
  }, s.alt ? s.set.map(keyItem) : [...graphemes, ...capitals], review);
}

export function writeSymbols(files, content) {
  files.remove(path.join(content, 'symbols'));
  for (const s of SYMBOLS) {
    const dir = path.join(content, 'symbols', String(s.level));
    const deps = s.level > 1 ? [id('symbols', String(s.level - 1))] : [id('welcome_letter')];
    if (s.marks) marksCourse(files, s, dir, deps);
    else symbolsCourse(files, s, dir, deps);
  }
}

// Splits the hyphenation leaves whole or cuts where a child would not (heli·copter).
const SYLLABLES = {
  celebrate: 'cel·e·brate', enemy: 'en·e·my', every: 'ev·er·y', finally: 'fi·nal·ly',
  nobody: 'no·bod·y', perfectly: 'per·fect·ly', pyramid: 'pyr·a·mid', family: 'fam·i·ly',
  terribly: 'ter·ri·bly', carpenter: 'car·pen·ter', crocodile: 'croc·o·dile', gorilla: 'go·ril·la',
  helicopter: 'hel·i·cop·ter', octopus: 'oc·to·pus', pentagon: 'pen·ta·gon', umbrella: 'um·brel·la',
  valentine: 'val·en·tine', whenever: 'when·ev·er',
};
const syllables = (word) =>
  SYLLABLES[word] ?? hyphen.hyphenateSync(word, { hyphenChar: '·', minWordLength: 4 });

// How a words level is read: the rule its words follow, then the routine for their length.
function howToRead(w, list, syllableCount) {
  const h = prose.words.how;
  const how = w.rule ? h[w.rule]
    : w.suffixes ? fill(h.endings, {
      endings: w.suffixes.map((x) => `-${x}`).join(', '), rules: w.anyRule ? h.endings_rules : '',
    })
      : fill(h.plain, { title: w.title });
  const r = prose.words.routine;
  const long = list.filter((x) => syllableCount.get(x) >= 3);
  if (long.length) {
    const split = `${long.map(syllables).join(', ')}.`;
    return [how, '', fill(r.long, { shorter: w.long ? '' : r.shorter }), '', split];
  }
  const two = w.shapes?.includes('two-syllables') || w.shapes?.includes('medial-cluster');
  return [how, '', two ? r.two : r.blend];
}

export function writeWords(files, content, { lists, syllableCount, usedSymbols }) {
  files.remove(path.join(content, 'words'));
  for (const w of WORDS) {
    const dir = path.join(content, 'words', String(w.level));
    const symbolDeps = [...usedSymbols[w.level - 1]].sort((a, b) => a - b);
    if (w.fresh) for (const f of w.fresh) if (!symbolDeps.includes(f)) symbolDeps.push(f);
    const deps = [...(w.level > 1 ? [id('words', String(w.level - 1))] : []),
      ...[...new Set(symbolDeps)].sort((a, b) => a - b).map((l) => id('symbols', String(l)))];
    const metadata = { track: ['words'], phase: [String(w.phase)] };
    if (w.shapes) metadata.shapes = w.shapes;
    if (w.endings) metadata.endings = w.endings;
    if (w.rules) metadata.rules = w.rules;
    if (TRICKY[w.level]) metadata.tricky_words = TRICKY[w.level];
    const list = lists[w.level - 1];
    files.json(path.join(dir, 'course.json'), {
      name: w.title,
      description: `Phase ${w.phase}: ${w.title.toLowerCase()}.`,
      dependencies: deps,
      metadata,
      instructions: howToRead(w, list, syllableCount),
    });
    const l = prose.words.lesson;
    const newTricky = (TRICKY[w.level] ?? []).map(italic).join(', ');
    files.lesson(path.join(dir, w.name), {
      name: w.title,
      description: fill(l.description, { title: w.title.toLowerCase() }),
      lesson_types: ['reading'],
      instructions: [
        fill(l.read, { mark: prose.read_right }),
        fill(l.tricky, { new: newTricky ? fill(l.new, { words: newTricky }) : '' }),
      ],
    }, list, trickyReview(w.level));
  }
}
