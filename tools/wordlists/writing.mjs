// The writing courses: dictation of the graphemes, of the tricky words, and of words of the
// levels listed. A word is dictated alone where the builder finds its spelling settled (one
// taught spelling for each sound, or spellings a taught spelling rule tells apart), and
// otherwise in the sentence where the child read it.
import fs from 'node:fs';
import path from 'node:path';
import { SYMBOLS, WORDS, WRITING, trickyUpTo } from './phonics.mjs';
import { fill, prose } from './prose.mjs';
import { analysisText } from './readings.mjs';
import { id, rare } from './courses.mjs';

// The taught set of a writing level, as the builder is told of it (generate.mjs defines it).
export const writingSet = (level) => `writing ${level}`;

// Hand-written sentences up to a sentences level, to dictate a word in the sentence the child
// read.
function sentencesUpTo(content, level) {
  const out = [];
  for (let l = 1; l <= level; l++) {
    const file = path.join(content, 'sentences', String(l), 'sentences', 'examples.md');
    if (!fs.existsSync(file)) continue;
    const lines = fs.readFileSync(file, 'utf8').split('\n');
    out.push(...lines.filter((x) => x.startsWith('- ')).map((x) => x.slice(2)));
  }
  return out;
}

// The words of words levels `from` to `to` to dictate, an even spread over the levels, so that
// every pattern is dictated.
function dictated(r, content, wr, level, lists) {
  const sentencesLevel = wr.deps.find((d) => d.startsWith('sentences::')).split('::')[1];
  const sentences = sentencesUpTo(content, Number(sentencesLevel));
  const inSentence = (word) => sentences.find((x) => new RegExp(`\\b${word}\\b`, 'i').test(x));
  const pool = [];
  for (let l = wr.words[0]; l <= wr.words[1]; l++) {
    const list = lists[l - 1].flatMap((word) => {
      const inf = WORDS[l - 1].suffixes ? r.inflection(word, wr.upto, WORDS[l - 1].suffixes) : null;
      const d = inf ?? r.decodeAt(word, wr.upto);
      if (!d) return [];
      // Judged on the reading the table lists first, as the build judges it.
      const reading = r.analyses(word)[0] ?? analysisText(d.split, d.suffix, d.rule);
      if (r.judge.reading(word, reading, writingSet(level)).open === '') return [word];
      const sentence = inSentence(word);
      return sentence ? [`**${word}**, as in *${sentence}*`] : [];
    });
    const take = Math.min(list.length, 12);
    for (let k = 0; k < take; k++) pool.push(list[Math.floor((k * list.length) / take)]);
  }
  return pool;
}

export function writeWriting(files, r, content, lists) {
  const figures = [];
  const p = prose.writing;
  WRITING.forEach((wr, i) => {
    const level = i + 1;
    const dir = path.join(content, 'writing', String(level));
    for (const sub of ['sounds', 'words', 'tricky-words']) files.remove(path.join(dir, sub));
    const deps = [...(level > 1 ? [id('writing', String(level - 1))] : []),
      ...wr.deps.map((d) => id(...d.split('::')))];
    files.json(path.join(dir, 'course.json'), {
      name: fill(p.course.name, { level }),
      description: fill(p.course.description, { words: wr.words[1] }),
      dependencies: deps,
      metadata: { track: ['writing'], ...(wr.rules ? { rules: wr.rules } : {}) },
      instructions: [...p.course.instructions, prose.write_right],
    });
    if (wr.symbols) {
      const graphemes = SYMBOLS.slice(wr.symbols[0] - 1, wr.symbols[1]).flatMap((s) => s.set);
      files.lesson(path.join(dir, 'sounds'), {
        name: fill(p.sounds.name, { from: wr.symbols[0], to: wr.symbols[1] }),
        description: p.sounds.description,
        lesson_types: ['dictation'],
        instructions: [...p.sounds.instructions, prose.write_right],
      }, graphemes.map((g) => `**${g.g}** (as in *${g.key}*)`), []);
    }
    const pool = dictated(r, content, wr, level, lists);
    const alone = pool.filter((x) => !x.includes(' ')).length;
    figures.push(`writing ${level}: ${pool.length} words dictated, ${alone} alone, `
      + `${rare(pool)} under 10 per million`);
    files.lesson(path.join(dir, 'words'), {
      name: fill(p.words.name, { from: wr.words[0], to: wr.words[1] }),
      description: p.words.description,
      lesson_types: ['dictation'],
      instructions: [...p.words.instructions, ...p.words.rules[level - 1], prose.write_right],
    }, pool, []);
    const lastWords = wr.words[1];
    const tricky = trickyUpTo(lastWords);
    const fresh = tricky.filter((t) => !trickyUpTo(i > 0 ? WRITING[i - 1].words[1] : 0).includes(t));
    files.lesson(path.join(dir, 'tricky-words'), {
      name: fill(p.tricky.name, { to: lastWords }),
      description: p.tricky.description,
      lesson_types: ['dictation'],
      instructions: [...p.tricky.instructions, prose.write_right],
    }, fresh.length ? fresh : tricky, fresh.length ? tricky.filter((t) => !fresh.includes(t)) : []);
  });
  return figures;
}
