// Readings of words: from the dictionary's phonemes to splits into taught graphemes, bases with
// endings, and the pronunciation table's analyses. The generator proposes splits; the builder's
// verdicts (judge.mjs) decide which of them decode, which words the word lists keep out, and of
// which bases and endings the ending rules join a word.
import { BRITISH, dictionary, perMillion } from './sources.mjs';
import { LAST_SYMBOLS, SINGLE_VOWELS, TAUGHT, VOWEL_SOUNDS } from './phonics.mjs';

export const MIN_BASE_PER_MILLION = 10;

// The dictionary's sounds of each ending: whether a join the builder allows by spelling is also
// the word's sound, which the builder, without the dictionary, cannot say.
const SUFFIX_SOUNDS = {
  s: [['S'], ['Z']], es: [['IH', 'Z'], ['AH', 'Z'], ['Z']], ing: [['IH', 'NG']],
  ed: [['D'], ['T'], ['IH', 'D'], ['AH', 'D']], er: [['ER']], est: [['AH', 'S', 'T'], ['IH', 'S', 'T']],
  ful: [['F', 'AH', 'L'], ['F', 'UH', 'L']], ly: [['L', 'IY']], ment: [['M', 'AH', 'N', 'T']],
  ness: [['N', 'AH', 'S'], ['N', 'IH', 'S']],
};
// A reading as the table writes it: "grapheme=sound ... +ending !rule", "~" after a weak vowel.
export const analysisText = (split, suffix, rule) => [
  ...split.map((c) => `${c.g}=${c.sound}${c.weak ? '~' : ''}`),
  ...(suffix ? [`+${suffix}`] : []), ...(rule ? [`!${rule}`] : []),
].join(' ');

// The word's pronunciations as phoneme lists, British where the table says so; weak forms (no
// stressed vowel) are dropped when a stressed one exists.
export function pronunciations(word, { raw = false } = {}) {
  let texts = BRITISH[word];
  if (!texts || (raw && !texts.length)) {
    texts = [];
    for (let i = 1; ; i++) {
      const p = dictionary[i === 1 ? word : `${word}(${i})`];
      if (!p) break;
      texts.push(p);
    }
  }
  let out = texts.map((t) => t.split(' ')
    .map((ph) => ({ base: ph.replace(/\d/g, ''), stress: ph.match(/\d/)?.[0] ?? null })));
  // British: the ee sound before an r that ends a syllable is the ear sound (hear, near, beer).
  for (const p of out) {
    for (let k = 0; k + 1 < p.length; k++) {
      const ends = k + 2 === p.length || p[k + 2].stress === null;
      if (p[k].base === 'IY' && p[k + 1].base === 'R' && ends) p[k].base = 'IH';
    }
  }
  const stressed = out.filter((p) => p.some((x) => x.stress === '1' || x.stress === '2'));
  if (stressed.length) out = stressed;
  return out;
}

const matches = (want, ph) => {
  const m = want.match(/^([A-Z]+)(\d)?$/);
  return ph.base === m[1] && (!m[2] || ph.stress === m[2]);
};

// Every split of the spelling `sp` from letter `i` into graphemes of `taught` that match
// `phones` from `j`, as lists of { g, sound, level, weak, stress }, up to `limit` of them.
function segment(sp, i, phones, j, taught, multi, acc, out, limit) {
  if (out.length >= limit) return;
  if (i === sp.length) {
    if (j === phones.length) out.push([...acc]);
    return;
  }
  const candidates = [];
  const ch = sp[i];
  if (ch >= 'A' && ch <= 'Z') candidates.push(`${ch.toLowerCase()}-e`);
  else for (let len = 3; len >= 1; len--) if (i + len <= sp.length) candidates.push(sp.slice(i, i + len));
  for (const g of candidates) {
    const entries = taught.get(g);
    if (!entries) continue;
    const glen = g.includes('-') ? 1 : g.length;
    const options = entries.map((e) => ({ ph: e.ph, name: e.name, level: e.level }));
    // n before k or g sounds as in "pink"; unstressed single vowels reduce in longer words.
    if (g === 'n' && (sp[i + 1] === 'k')) options.push({ ph: ['NG'], name: 'n', level: entries[0].level });
    // No lesson teaches x before a c that says s (excite), so such words stay out.
    if (multi && SINGLE_VOWELS.has(g)) {
      const own = entries[0];
      for (const r of ['AH0', 'IH0']) {
        options.push({ ph: [r], name: own.name, level: own.level, reduced: true });
      }
    }
    for (const opt of options) {
      if (j + opt.ph.length > phones.length) continue;
      if (!opt.ph.every((x, k) => matches(x, phones[j + k]))) continue;
      // A single vowel before r that is not followed by a vowel is an r-controlled vowel
      // ("for", "her"), taught as one grapheme.
      if (SINGLE_VOWELS.has(g) && sp[i + glen] === 'r' && !/[aeiouyr]/.test(sp[i + glen + 1] ?? '')) continue;
      const vowel = VOWEL_SOUNDS.has(opt.name);
      // A vowel of an unstressed syllable is said weakly: many spellings could write it.
      const weak = multi && vowel && opt.ph.length === 1 && phones[j].stress === '0'
        && (phones[j].base === 'AH' || phones[j].base === 'IH');
      const stress = vowel
        ? opt.ph.map((_, k) => phones[j + k].stress).find((x) => x !== null) ?? null : null;
      acc.push({ g, sound: opt.name, level: opt.level, weak, stress });
      segment(sp, i + glen, phones, j + opt.ph.length, taught, multi, acc, out, limit);
      acc.pop();
    }
  }
}

function describe(split) {
  const shape = split.map((c) => (VOWEL_SOUNDS.has(c.sound) ? 'V' : 'C')).join('');
  const syllables = shape.split('').filter((c) => c === 'V').length;
  return { split, graphemes: split.map((c) => c.g), shape, syllables };
}

// The taught set of a symbols level, as the builder is told of it (generate.mjs defines it):
// its correspondences, with every shape, ending and ending rule, since each words level picks
// those itself.
export const symbolsSet = (upto) => `symbols ${upto}`;

// The readings of a word for one round of the selection: each asks the builder through `judge`.
// `everyday`: the words of everyday.txt, whose bases need only be words.
export function makeReadings(judge, everyday) {
  // Every split of `word` into graphemes of symbols level `upto` that matches its
  // pronunciation and that the builder finds decodable there. Split digraphs are found by
  // marking the vowel (upper case) and dropping the final e; unstressed single vowels in longer
  // words keep the letter's own sound.
  function decodeAll(word, upto, phones, limit = 4) {
    const taught = TAUGHT[upto];
    const variants = [word];
    const m = word.match(/^(.*)([aeiou])([b-df-hj-np-tv-z]|th|ch|sh|ng)e$/);
    if (m && taught.has(`${m[2]}-e`)) variants.push(`${m[1]}${m[2].toUpperCase()}${m[3]}`);
    const multi = phones.filter((p) => p.stress !== null).length > 1;
    const out = [];
    for (const v of variants) segment(v, 0, phones, 0, taught, multi, [], out, limit);
    return out.filter((split) => judge.reading(word, analysisText(split), symbolsSet(upto)).decodes);
  }

  // The first split of `word` at symbols level `upto`, preferring the earliest-taught sounds.
  function decodeAt(word, upto) {
    let best = null;
    for (const phones of pronunciations(word)) {
      for (const split of decodeAll(word, upto, phones)) {
        const late = Math.max(...split.map((c) => c.level));
        if (!best || late < best.late) best = { ...describe(split), phones, late };
      }
    }
    return best;
  }

  // Two readings the course teaches whose stressed vowels differ: bow, read, live, wind.
  // Readings that differ only in a weak syllable or in a spelling the course does not teach
  // ("every" with or without its middle vowel, "get" said "git") are one word.
  function hasTwoPronunciations(word) {
    const keys = new Set();
    for (const p of pronunciations(word)) {
      for (const split of decodeAll(word, LAST_SYMBOLS, p)) {
        const k = split.findIndex((c) => c.stress === '1');
        if (k >= 0) keys.add(`${k} ${split[k].g}=${split[k].sound}`);
      }
    }
    return keys.size > 1;
  }

  // Why the review keeps a word out, or null: what the builder's word lists say, a BATH word
  // (the a of "car", not taught), two readings, or no British reading.
  function exclusion(w) {
    const v = judge.word(w);
    if (v.kept_out) return v.kept_out;
    if (v.bath) return 'bath';
    if (hasTwoPronunciations(w)) return 'heteronym';
    if (w in BRITISH && BRITISH[w].length === 0) return 'not-british';
    return null;
  }

  // The joins of `word` the builder's ending rules allow for the endings `suffixes`, in their
  // order.
  function joinsOf(word, suffixes) {
    const all = judge.word(word).joins;
    return suffixes.flatMap((suffix) => all.filter((j) => j.ending === suffix));
  }

  // Whether the dictionary says `word` as `base` followed by the ending; the last sound of a base
  // ending in y may change (happy, happier).
  const soundsJoined = (base, baseSounds, wordSounds, suffix) => SUFFIX_SOUNDS[suffix].some((sfx) => {
    const want = [...baseSounds, ...sfx];
    return want.length === wordSounds.length
      && want.every((x, k) => x === wordSounds[k] || (k === baseSounds.length - 1 && base.endsWith('y')));
  });

  // The base, ending and rule of an inflected or derived word, its base decodable at `upto`;
  // null when it is none (its sound must be the base's followed by the ending's).
  function inflection(word, upto, suffixes = Object.keys(SUFFIX_SOUNDS), minBase = MIN_BASE_PER_MILLION) {
    for (const { base, ending: suffix, rule } of joinsOf(word, suffixes)) {
      // The base is a common word the child knows, so covering the ending leaves it.
      if (!dictionary[base] || exclusion(base) || !(perMillion.get(base) >= minBase)) continue;
      const d = decodeAt(base, upto);
      if (!d) continue;
      const baseSounds = d.phones.map((x) => x.base);
      const sounds = pronunciations(word)
        .some((p) => soundsJoined(base, baseSounds, p.map((x) => x.base), suffix));
      // The builder holds the joined reading to the word's spelling and to its ending rules
      // (hope +ing !drop-e, the e a split digraph's).
      const reading = analysisText(d.split, suffix, rule);
      if (sounds && judge.reading(word, reading, symbolsSet(upto)).decodes) {
        return { ...d, base, suffix, rule };
      }
    }
    return null;
  }

  // Whether a word is a base with an ending, by sound alone: "asks" is "ask" and -s even where
  // "ask" itself is not taught; "red" is no "re" and -d.
  function isInflected(word) {
    const sounds = (w) => pronunciations(w, { raw: true }).map((p) => p.map((x) => x.base));
    for (const { base, ending } of joinsOf(word, Object.keys(SUFFIX_SOUNDS))) {
      if (!dictionary[base]) continue;
      const whole = sounds(word);
      if (sounds(base).some((bp) => whole.some((p) => soundsJoined(base, bp, p, ending)))) return true;
    }
    return false;
  }

  // Every reading the table gives a word, as analysis texts.
  function analyses(word) {
    const out = new Set();
    const inf = inflection(word, LAST_SYMBOLS, undefined, everyday.has(word) ? 0 : 1);
    if (inf) {
      // Every reading of the base that the course teaches.
      for (const phones of pronunciations(inf.base)) {
        for (const split of decodeAll(inf.base, LAST_SYMBOLS, phones)) {
          out.add(analysisText(split, inf.suffix, inf.rule));
        }
      }
      if (!out.size) out.add(analysisText(inf.split, inf.suffix, inf.rule));
      return [...out];
    }
    for (const phones of pronunciations(word)) {
      for (const split of decodeAll(word, LAST_SYMBOLS, phones)) out.add(analysisText(split));
    }
    return [...out];
  }

  return { judge, decodeAt, exclusion, inflection, isInflected, analyses };
}
