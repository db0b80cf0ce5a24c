// The library builder's verdicts on candidate words (`library_builder judge`, judge.hpp there):
// what a reading needs that a taught set lacks, whether a dictated word's spelling is open, why
// the word lists keep a word out, and the bases and endings a word may be joined of. The rules
// live in the builder alone; this asks it.
//
// The selection runs against the verdicts known so far. A question not yet answered is noted
// and given a provisional answer, so that one run finds many questions; then all of them go to
// the builder in one batch, and the selection runs again, until a run asks nothing new. Only
// that last run, made on the builder's answers alone, is written.
import { spawnSync } from 'node:child_process';

const PROVISIONAL_WORD = { kept_out: null, irregular_of: null, bath: null, joins: [] };
const PROVISIONAL_READING = { decodes: true, why: '', open: '' };

export class Judge {
  constructor(builder, wordlists) {
    this.builder = builder;
    this.wordlists = wordlists;
    this.sets = new Map();  // name -> taught set
    this.words = new Map();  // word -> word verdict
    this.readings = new Map();  // set \n word \n reading -> reading verdict
    this.pending = new Map();  // set \n word -> Set of readings ('' for the word alone)
    this.batches = 0;
  }

  // A taught set, as a course's metadata gives it: correspondences, shapes, endings, rules.
  define(name, taught) { this.sets.set(name, taught); }

  word(word) {
    const known = this.words.get(word);
    if (known) return known;
    this.#note('', word, null);
    return PROVISIONAL_WORD;
  }

  reading(word, reading, set) {
    if (!this.sets.has(set)) throw new Error(`judge: no taught set "${set}"`);
    const known = this.readings.get(`${set}\n${word}\n${reading}`);
    if (known) return known;
    this.#note(set, word, reading);
    return PROVISIONAL_READING;
  }

  // Puts the questions noted since the last batch to the builder; false when there were none.
  settle() {
    if (!this.pending.size) return false;
    const lines = [...this.sets].map(([name, t]) => JSON.stringify({ define: name, ...t }));
    const asked = [];
    for (const [key, readings] of this.pending) {
      const [set, word] = key.split('\n');
      const list = [...readings].filter((r) => r !== null);
      asked.push({ set, word, list });
      lines.push(JSON.stringify(set ? { word, taught: set, readings: list } : { word }));
    }
    this.pending.clear();
    const run = spawnSync(this.builder, ['judge', this.wordlists], {
      input: `${lines.join('\n')}\n`, encoding: 'utf8', maxBuffer: 1 << 30,
    });
    if (run.error) throw new Error(`judge: ${this.builder} cannot be run: ${run.error.message}`);
    if (run.status !== 0) throw new Error(`judge: ${this.builder} judge failed:\n${run.stderr}`);
    const out = run.stdout.split('\n').filter(Boolean).map((l) => JSON.parse(l));
    if (out.length !== asked.length) throw new Error(`judge: ${asked.length} asked, ${out.length} answered`);
    asked.forEach(({ set, word, list }, i) => {
      const v = out[i];
      if (v.word !== word) throw new Error(`judge: asked about "${word}", answered about "${v.word}"`);
      const { kept_out, irregular_of, bath, joins } = v;
      this.words.set(word, { kept_out, irregular_of, bath, joins });
      list.forEach((r, k) => this.readings.set(`${set}\n${word}\n${r}`, v.readings[k]));
    });
    this.batches += 1;
    return true;
  }

  #note(set, word, reading) {
    const key = `${set}\n${word}`;
    if (!this.pending.has(key)) this.pending.set(key, new Set());
    this.pending.get(key).add(reading);
  }
}
