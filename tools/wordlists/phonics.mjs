// The phonics order, as data: the symbols levels (graphemes and the sounds they stand for), the
// tricky words, the words levels and the writing levels built on them.
import { prose } from './prose.mjs';

// Each grapheme lists the sounds it stands for at that level: the dictionary's phonemes (a digit
// asks for that stress) and the sound's name in the course, which is the grapheme that first
// taught it. `extra`: `also`, the second sound of a grapheme that its key word does not show;
// `accept`, a sound said otherwise in a part of England, which the tutor accepts too.
const G = (g, sounds, key, extra = {}) => ({
  g, sounds: sounds.map(([ph, name]) => ({ ph: ph.split(' '), name })), key, ...extra,
});
const one = (g, ph, name, key) => G(g, [[ph, name]], key);

export const SYMBOLS = [
  { phase: 2, set: [G('s', [['S', 's'], ['Z', 'z']], 'sun', { also: 'z, as in *is* and *has*' }),
    one('a', 'AE', 'a', 'ant'), one('t', 'T', 't', 'tap'), one('p', 'P', 'p', 'pan')] },
  { phase: 2, set: [one('i', 'IH', 'i', 'ink'), one('n', 'N', 'n', 'net'), one('m', 'M', 'm', 'map'),
    one('d', 'D', 'd', 'dog')] },
  { phase: 2, set: [one('g', 'G', 'g', 'gap'), G('o', [['AA', 'o'], ['AO', 'o']], 'on'),
    one('c', 'K', 'k', 'cat'), one('k', 'K', 'k', 'kit')] },
  { phase: 2, set: [one('ck', 'K', 'k', 'duck'), one('e', 'EH', 'e', 'egg'), one('u', 'AH', 'u', 'up'),
    one('r', 'R', 'r', 'rat')] },
  { phase: 2, set: [one('h', 'HH', 'h', 'hat'), one('b', 'B', 'b', 'bat'), one('f', 'F', 'f', 'fan'),
    one('ff', 'F', 'f', 'off'), one('l', 'L', 'l', 'leg'), one('ll', 'L', 'l', 'bell'),
    one('ss', 'S', 's', 'hiss')] },
  { phase: 2, marks: true, title: 'Capital letters, full stops, question marks and exclamation marks',
    set: [], letters: 'satpinmdgockeurhbfl' },
  // `capitals`: names that show the capitals of the level's letters; sentences use them from
  // here on.
  { phase: 3, capitals: ['Jack', 'Viv'],
    set: [one('j', 'JH', 'j', 'jam'), one('v', 'V', 'v', 'van'), one('w', 'W', 'w', 'web'),
      one('x', 'K S', 'ks', 'fox')] },
  { phase: 3, capitals: ['Yes', 'Zak', 'Quick'],
    set: [one('y', 'Y', 'y', 'yes'), one('z', 'Z', 'z', 'zip'), one('zz', 'Z', 'z', 'buzz'),
      one('qu', 'K W', 'kw', 'quiz')] },
  { phase: 3, set: [one('ch', 'CH', 'ch', 'chip'), one('sh', 'SH', 'sh', 'ship'),
    G('th', [['TH', 'th'], ['DH', 'dh']], 'thin, then'), one('ng', 'NG', 'ng', 'ring')] },
  { phase: 3, set: [one('ai', 'EY', 'ai', 'rain'), one('ee', 'IY', 'ee', 'feet'),
    one('igh', 'AY', 'igh', 'night'), one('oa', 'OW', 'oa', 'boat')] },
  { phase: 3, set: [G('oo', [['UW', 'oo'], ['UH', 'oo-short']], 'moon, book'),
    one('ar', 'AA R', 'ar', 'car'), one('or', 'AO R', 'or', 'fork')] },
  { phase: 3, set: [one('ur', 'ER', 'ur', 'turn'), one('ow', 'AW', 'ow', 'cow'),
    one('oi', 'OY', 'oi', 'coin'), one('ear', 'IH R', 'ear', 'hear')] },
  { phase: 3, set: [one('air', 'EH R', 'air', 'hair'), G('ure', [['UH R', 'ure'], ['Y UH R', 'ure']], 'pure'),
    one('er', 'ER0', 'uh', 'hammer')] },
  { phase: 3, set: [one('bb', 'B', 'b', 'rabbit'), one('dd', 'D', 'd', 'ladder'), one('gg', 'G', 'g', 'egg'),
    one('mm', 'M', 'm', 'hammer'), one('nn', 'N', 'n', 'dinner'), one('pp', 'P', 'p', 'puppet'),
    one('rr', 'R', 'r', 'carrot'), one('tt', 'T', 't', 'kitten')] },
  { phase: 5, set: [one('ay', 'EY', 'ai', 'day'), one('ou', 'AW', 'ow', 'out'), one('ie', 'AY', 'igh', 'tie'),
    one('ea', 'IY', 'ee', 'eat')] },
  { phase: 5, set: [one('oy', 'OY', 'oi', 'boy'), one('ir', 'ER', 'ur', 'girl'),
    G('ue', [['UW', 'oo'], ['Y UW', 'yoo']], 'blue, cue'), one('aw', 'AO', 'or', 'saw')] },
  { phase: 5, set: [one('wh', 'W', 'w', 'when'), one('ph', 'F', 'f', 'photo'),
    G('ew', [['UW', 'oo'], ['Y UW', 'yoo']], 'chew, new'), one('oe', 'OW', 'oa', 'toe'),
    one('au', 'AO', 'or', 'sauce'), one('ey', 'IY', 'ee', 'donkey')] },
  { phase: 5, set: [one('a-e', 'EY', 'ai', 'cake'), one('e-e', 'IY', 'ee', 'these'),
    one('i-e', 'AY', 'igh', 'time'), one('o-e', 'OW', 'oa', 'home'),
    G('u-e', [['UW', 'oo'], ['Y UW', 'yoo']], 'rude, tune')] },
  { phase: 5, alt: true, set: [one('i', 'AY', 'igh', 'find'), one('o', 'OW', 'oa', 'go'),
    one('c', 'S', 's', 'city'), one('g', 'JH', 'j', 'gem'),
    G('u', [['UH', 'oo-short']], 'put', { accept: prose.accept.put })] },
  { phase: 5, alt: true, set: [one('ow', 'OW', 'oa', 'snow'), one('ie', 'IY', 'ee', 'chief'),
    one('ea', 'EH', 'e', 'head'), G('er', [['ER1', 'ur'], ['ER2', 'ur']], 'fern'),
    one('a', 'EY', 'ai', 'acorn'), one('ey', 'EY', 'ai', 'grey')] },
  { phase: 5, alt: true, set: [one('y', 'IY', 'ee', 'happy'), one('y', 'AY', 'igh', 'my'),
    one('y', 'IH', 'i', 'gym'), one('ch', 'K', 'k', 'school'), one('ch', 'SH', 'sh', 'chef'),
    one('ou', 'UW', 'oo', 'soup')] },
];
SYMBOLS.forEach((s, i) => { s.level = i + 1; });
export const MARKS = ['capitals', '.', '?', '!', ',', '"'];

export const SINGLE_VOWELS = new Set(['a', 'e', 'i', 'o', 'u']);
export const VOWEL_SOUNDS = new Set(['a', 'e', 'i', 'o', 'u', 'ai', 'ee', 'igh', 'oa', 'oo', 'oo-short',
  'ar', 'or', 'ur', 'ow', 'oi', 'ear', 'air', 'ure', 'uh', 'yoo']);

// The correspondences a symbols level teaches, as the metadata names them ("ow=oa").
export const correspondences = (s) => s.set.flatMap((g) => g.sounds.map((x) => `${g.g}=${x.name}`));

// Graphemes taught up to each symbols level: grapheme -> list of { ph, name, level }.
function taughtUpTo(upto) {
  const map = new Map();
  for (const s of SYMBOLS.slice(0, upto)) {
    for (const g of s.set) {
      if (!map.has(g.g)) map.set(g.g, []);
      for (const snd of g.sounds) map.get(g.g).push({ ...snd, level: s.level });
    }
  }
  return map;
}
export const TAUGHT = Object.fromEntries(SYMBOLS.map((s) => [s.level, taughtUpTo(s.level)]));
export const LAST_SYMBOLS = SYMBOLS.length;

// Tricky words, a few at a time, by the words level that first teaches them.
export const TRICKY = {
  1: ['the', 'to', 'I'], 2: ['no', 'go'], 3: ['into', 'and'], 5: ['he', 'she'], 6: ['we', 'me', 'be'],
  7: ['was', 'my'], 8: ['you', 'they'], 9: ['her', 'all', 'are'], 10: ['of'], 12: ['said', 'have'],
  13: ['like', 'so', 'do'], 14: ['some', 'come', 'were'], 15: ['there', 'little', 'one'],
  16: ['when', 'out', 'what'], 17: ['oh', 'their'], 18: ['people', 'Mr', 'Mrs'],
  19: ['looked', 'called'], 20: ['asked', 'could'],
};
export const trickyUpTo = (level) =>
  Object.entries(TRICKY).filter(([l]) => Number(l) <= level).flatMap(([, w]) => w);

// Words levels. `upto` is the last symbols level whose graphemes may be used; `fresh` the
// symbols levels of which a word must use at least one grapheme; `test` checks the shape.
// `shapes`, `endings` and `rules` are what the level teaches. Suffix levels build on words
// decodable at `upto`; `rule` is the ending rule that joins base and ending.
const noCluster = (s) => !/CC/.test(s.shape);
const short = (s) => s.syllables === 1 && noCluster(s);
const letters = (level, phase, title, name = 'cvc') =>
  ({ name, title, upto: level, fresh: [level], phase, test: short });
// Phase 5: words of up to `syllables` syllables with a grapheme of symbols level `level`.
const later = (level, name, title, syllables) =>
  ({ name, title, upto: level, fresh: [level], phase: 5, test: (s) => s.syllables <= syllables });
export const WORDS = [
  { ...letters(2, 2, 'Words with s a t p i n m d'), fresh: [1, 2] },
  letters(3, 2, 'Words with g o c k'),
  letters(4, 2, 'Words with ck e u r'),
  letters(5, 2, 'Words with h b f l ff ll ss'),
  letters(7, 3, 'Words with j v w x'),
  letters(8, 3, 'Words with y z zz qu'),
  letters(9, 3, 'Words with ch sh th ng', 'digraphs'),
  letters(10, 3, 'Words with ai ee igh oa', 'long-vowels'),
  letters(11, 3, 'Words with oo ar or', 'vowel-digraphs'),
  letters(12, 3, 'Words with ur ow oi ear', 'vowel-digraphs'),
  letters(13, 3, 'Words with air and ure', 'trigraphs'),
  { name: 'two-syllables', title: 'Words of two syllables', upto: 14, phase: 3, shapes: ['two-syllables'],
    test: (s) => s.syllables === 2 && noCluster(s) },
  { name: 'cvcc', title: 'Words ending in two consonants', upto: 14, phase: 4, shapes: ['final-cluster'],
    test: (s) => s.syllables === 1 && /^C?V+CC+$/.test(s.shape) },
  { name: 'ccvc', title: 'Words beginning with two consonants', upto: 14, phase: 4,
    shapes: ['initial-cluster'], test: (s) => s.syllables === 1 && /^CC+V+C?$/.test(s.shape) },
  { name: 'ccvcc', title: 'Words with consonants together at both ends', upto: 14, phase: 4,
    test: (s) => s.syllables === 1 && /CC/.test(s.shape) },
  { name: 'two-syllables', title: 'Longer words with consonants together', upto: 14, phase: 4,
    shapes: ['medial-cluster'], test: (s) => s.syllables === 2 },
  later(15, 'ay-ou-ie-ea', 'Words with ay ou ie ea', 2),
  later(16, 'oy-ir-ue-aw', 'Words with oy ir ue aw', 2),
  later(17, 'wh-ph-ew', 'Words with wh ph ew oe au ey', 2),
  later(18, 'split-digraphs', 'Words with a-e e-e i-e o-e u-e', 2),
  { name: 'long-words', title: 'Longer words', upto: 18, phase: 5, shapes: ['long-words'], long: true,
    minPerMillion: 5, test: (s) => s.syllables >= 3 },
  later(19, 'other-sounds', 'Other sounds of i o c g u', 3),
  later(20, 'other-sounds', 'Other sounds of ow ie ea er a ey', 3),
  later(21, 'other-sounds', 'Other sounds of y ch ou', 3),
  { name: 'endings', title: 'Words ending in -s and -es', upto: 21, phase: 6, endings: ['s', 'es'],
    suffixes: ['s', 'es'] },
  { name: 'endings', title: 'Words ending in -ing and -ed', upto: 21, phase: 6, endings: ['ing', 'ed'],
    suffixes: ['ing', 'ed'] },
  { name: 'drop-e', title: 'Drop the e before -ing and -ed', upto: 21, phase: 6, rules: ['drop-e'],
    suffixes: ['ing', 'ed'], rule: 'drop-e' },
  { name: 'double', title: 'Double the last letter before -ing and -ed', upto: 21, phase: 6,
    rules: ['double'], suffixes: ['ing', 'ed'], rule: 'double' },
  { name: 'endings', title: 'Words ending in -er and -est', upto: 21, phase: 6, endings: ['er', 'est'],
    suffixes: ['er', 'est'], anyRule: true },
  { name: 'endings', title: 'Words ending in -ful -ly -ment -ness', upto: 21, phase: 6,
    endings: ['ful', 'ly', 'ment', 'ness'], suffixes: ['ful', 'ly', 'ment', 'ness'] },
  { name: 'y-to-i', title: 'Change y to i before an ending', upto: 21, phase: 6, rules: ['y-to-i'],
    suffixes: ['es', 'ed', 'er', 'est', 'ly', 'ness'], rule: 'y-to-i' },
];
WORDS.forEach((w, i) => { w.level = i + 1; });

// Writing levels: the symbols and words levels they dictate, the last symbols level whose
// graphemes they use, their dependencies and the spelling rules each teaches.
export const WRITING = [
  { symbols: [1, 5], words: [1, 4], upto: 6, deps: ['symbols::6', 'words::4', 'sentences::1'],
    rules: ['c-k', 'ck', 'ff-ll-ss-zz', 'no-double-start'] },
  { symbols: [7, 9], words: [5, 7], upto: 9, deps: ['symbols::9', 'words::7', 'sentences::3'] },
  { symbols: [10, 14], words: [8, 12], upto: 14, deps: ['symbols::14', 'words::12', 'sentences::5'],
    rules: ['single-end'] },
  { words: [13, 16], upto: 14, deps: ['words::16', 'sentences::7'] },
  { symbols: [15, 18], words: [17, 21], upto: 18, deps: ['symbols::18', 'words::21', 'sentences::9'] },
  { words: [22, 31], upto: 21, deps: ['words::31', 'sentences::11'] },
];
