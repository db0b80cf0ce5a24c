'use strict';
// The window's inner HTML sanitizer (assets/sanitize_html.js, the file the bridge carries),
// under jsdom: what it keeps and drops of hostile course HTML, and that every text of the
// embedded library and the manual renders the same after it.
// RENDERED_TEXTS is the program that writes those texts' HTML (src/tests/rendered_texts.cpp);
// ASSETS_DIR the assets folder with its node_modules (ctest sets both; see src/app.cmake).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const assets = process.env.ASSETS_DIR;
const fromAssets = (name) => require(require.resolve(name, { paths: [assets] }));
const { JSDOM } = fromAssets('jsdom');
const createDOMPurify = fromAssets('dompurify');
const makeSanitizer = require(path.join(assets, 'sanitize_html.js'));

const { window } = new JSDOM('<!DOCTYPE html><body></body>', { url: 'ludora://app/practice' });
const sanitize = makeSanitizer(createDOMPurify(window));
const { document } = window;

const serialized = (fragment) => {
  const holder = document.createElement('div');
  holder.append(fragment);
  return holder.innerHTML;
};
// What the page shows without the sanitizer: the HTML parsed as the bridge would insert it.
const unsanitized = (html) => {
  const parsed = document.createElement('template');
  parsed.innerHTML = html;
  return serialized(parsed.content);
};
const sanitized = (html) => serialized(sanitize(html));

test('hostile course HTML keeps its text and loses what acts', () => {
  const cases = [
    // the covering link: it stays a link out of the app, but loses its classes, target and
    // download, and its handler
    ['<a href="https://example.org/x" class="fixed inset-0 z-50" target="_blank" download="u.sh" onclick="go()">Continue</a>',
      '<a href="https://example.org/x">Continue</a>'],
    ['<iframe src="http://127.0.0.1:9/frame"></iframe><frame src="/x"><object data="/x"></object><embed src="/x">text',
      'text'],
    ['<base target="_blank" href="https://example.org/"><p>after</p>', '<p>after</p>'],
    ['<form action="/"><input name="q" value="v"><textarea>t</textarea><select><option>o</option></select><button>Go</button></form>',
      'toGo'],
    ['<svg onload="x()"><a href="https://example.org/">in svg</a></svg><math><mi>x</mi></math>after', 'after'],
    ['<meta http-equiv="refresh" content="0;url=/help"><link rel="stylesheet" href="/x.css"><style>p{}</style><script>x()</script>s',
      's'],
    ['<span id="i" class="fixed" style="color:red" data-x="1" aria-label="l" title="t" onmouseover="x()">s</span>', '<span>s</span>'],
    ['<p><b>b</b> <i>i</i> <u>u</u> x<sup>2</sup> x<sub>2</sub><br><span>s</span></p>',
      '<p><b>b</b> <i>i</i> <u>u</u> x<sup>2</sup> x<sub>2</sub><br><span>s</span></p>'],
    ['<ol start="3"><li>three</li></ol>', '<ol start="3"><li>three</li></ol>'],
    ['<a href="https://example.org/" title="t">web</a> <a href="http://example.org/">plain</a>',
      '<a href="https://example.org/" title="t">web</a> <a href="http://example.org/">plain</a>'],
  ];
  for (const [html, expected] of cases) assert.equal(sanitized(html), expected, html);
});

test('a link keeps only a web address, a picture only the app\'s own', () => {
  const links = [
    ['https://example.org/a', true], ['HTTP://example.org/', true], ['/help', false], ['#top', false],
    ['help', false], ['javascript:alert(1)', false], ['java\tscript:alert(1)', false],
    [' javascript:alert(1)', false], ['data:text/plain,x', false], ['ludora://app/help', false],
    ['about:blank', false], ['mailto:a@example.org', false], ['//example.org/', false],
  ];
  for (const [href, kept] of links) {
    const out = sanitized(`<a href="${href}">x</a>`);
    // A refused address leaves the link's text, which no longer looks like a link.
    assert.equal(out, kept ? `<a href="${href}">x</a>` : 'x', href);
  }
  const pictures = [
    ['cover.png', true], ['/assets/cover.png', true], ['ludora://app/assets/cover.png', true],
    ['https://example.org/p.png', false], ['//example.org/p.png', false], ['/\\example.org/p.png', false],
    ['\\\\example.org\\p.png', false], ['data:image/png;base64,AAAA', false], ['ludora://other/p.png', false],
    ['javascript:alert(1)', false],
  ];
  for (const [src, kept] of pictures) {
    const out = sanitized(`<img src="${src}" alt="a">`);
    assert.equal(out, kept ? `<img src="${src}" alt="a">` : '<img alt="a">', src);
  }
});

test('every text of the embedded library and the manual renders the same after sanitizing', () => {
  const dump = execFileSync(process.env.RENDERED_TEXTS, { maxBuffer: 256 << 20, encoding: 'utf8' });
  const fields = dump.split('\0');
  assert.equal(fields.pop(), '', 'the dump ends with a complete record');
  assert.equal(fields.length % 2, 0);
  const where = new Set();
  const changed = [];
  for (let i = 0; i < fields.length; i += 2) {
    where.add(fields[i].split(' ')[0]);
    const html = fields[i + 1];
    if (sanitized(html) !== unsanitized(html)) changed.push(`${fields[i]}:\n${html}`);
  }
  // The dump holds every kind of text.
  assert.deepEqual([...where].sort(), ['example', 'instructions', 'manual:']);
  assert.deepEqual(changed, []);
});
