// Word selection: every everyday and frequent word goes to the first words level whose pattern it
// fits, so the lists do not repeat; the longest lists keep their most common words.
import { EVERYDAY, dictionary, perMillion, rank } from './sources.mjs';
import { TRICKY, WORDS } from './phonics.mjs';
import { MIN_BASE_PER_MILLION } from './readings.mjs';

const MIN_PER_MILLION = 2;
const MAX_SIZE_CLASS = 35;
// Ten samples need at most a hundred words.
const CAP = 60;

// Everyday words: in the common SCOWL classes and often heard. Common words first: spoken
// frequency decides.
const candidate = (w) =>
  dictionary[w] && rank.get(w) <= MAX_SIZE_CLASS && perMillion.get(w) >= MIN_PER_MILLION;
const byFrequency = [...rank.keys()].filter(candidate)
  .sort((a, b) => perMillion.get(b) - perMillion.get(a) || a.localeCompare(b));
export const trickySet = new Set(Object.values(TRICKY).flat().map((w) => w.toLowerCase()));
export const everydaySet = new Set(EVERYDAY);

// The words of each level, with what the review took out and what the courses need: the
// symbols levels the words use, and the syllables of the words without endings. `errors` are
// faults of everyday.txt, raised once the builder has answered every question.
export function selectWords(r) {
  const errors = [];
  for (const w of EVERYDAY) {
    if (r.exclusion(w)) errors.push(`everyday.txt: "${w}" is kept out (${r.exclusion(w)})`);
  }
  const placed = new Map();  // word -> words level
  const removed = WORDS.map(() => []);  // [word, reason] the review took out of each level
  const syllableCount = new Map();
  const lists = WORDS.map(() => []);
  const usedSymbols = WORDS.map(() => new Set());
  for (const w of WORDS) {
    for (const word of [...EVERYDAY, ...byFrequency]) {
      if (placed.has(word) || trickySet.has(word)) continue;
      const everyday = everydaySet.has(word);
      // Ranked words beyond the cap are still placed, so that no later level takes them.
      const full = lists[w.level - 1].length >= CAP;
      const split = w.suffixes ? withEnding(r, w, word, everyday)
        : plain(r, w, word, everyday, syllableCount);
      if (!split) continue;
      placed.set(word, w.level);
      const why = r.exclusion(word);
      if (why) {
        if (!full) removed[w.level - 1].push([word, why]);
        continue;
      }
      // The level depends on the symbols of every word placed at it, listed or not.
      for (const c of split) usedSymbols[w.level - 1].add(c.level);
      if (full && !everyday) continue;
      lists[w.level - 1].push(word);
    }
  }
  const unplaced = EVERYDAY.filter((w) => !placed.has(w));
  if (unplaced.length) errors.push(`everyday.txt: no words level takes ${unplaced.join(' ')}`);
  for (const list of lists) list.sort();
  return { lists, removed, syllableCount, usedSymbols, errors };
}

// The split of a base with an ending of the level, joined by the level's rule.
function withEnding(r, w, word, everyday) {
  // The base of an everyday word need only be a word (pave, amaze).
  const inf = r.inflection(word, w.upto, w.suffixes, everyday ? 0 : MIN_BASE_PER_MILLION);
  if (!inf) return null;
  const ruleOk = w.anyRule ? true : (inf.rule ?? null) === (w.rule ?? null);
  if (!ruleOk || (inf.rule === 'y-to-i' && w.rule !== 'y-to-i')) return null;
  return inf.split;
}

// The split of a word without an ending that fits the level's shape and fresh graphemes.
function plain(r, w, word, everyday, syllableCount) {
  if (r.isInflected(word)) return null;
  const d = r.decodeAt(word, w.upto);
  if (!d || !w.test(d)) return null;
  // Long words a child knows are heard often; the rare ones are adult words.
  if (w.minPerMillion && !everyday && !(perMillion.get(word) >= w.minPerMillion)) return null;
  if (w.fresh && !d.split.some((c) => w.fresh.includes(c.level))) return null;
  syllableCount.set(word, d.syllables);
  return d.split;
}
