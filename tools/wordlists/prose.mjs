// The lesson prose of the generated courses, kept in prose/lessons.json; `{name}` in a text is
// filled in by fill().
import fs from 'node:fs';

export const prose = JSON.parse(fs.readFileSync(new URL('./prose/lessons.json', import.meta.url), 'utf8'));

export function fill(template, values = {}) {
  return template.replace(/\{(\w+)\}/g, (_, key) => {
    if (!(key in values)) throw new Error(`prose: no value for {${key}} in "${template}"`);
    return values[key];
  });
}
