// What HTML given as inner HTML (course texts, the manual) may put on the page: what Markdown
// makes and the inline tags course authors write, and nothing that runs, loads from elsewhere,
// frames, submits, downloads, picks a target or restyles the window. An allow-list over
// DOMPurify. The window's bridge runs it in its own script world, after DOMPurify and before
// the bridge, which calls globalThis.uiSanitizeHtml(html) and inserts the fragment it returns;
// the library's render test loads this same file under node.
(function (root, makeSanitizer) {
  if (typeof module === 'object' && module.exports) module.exports = makeSanitizer;
  else root.uiSanitizeHtml = makeSanitizer(root.DOMPurify);
})(globalThis, function makeSanitizer(DOMPurify) {
  'use strict';
  const TAGS = [
    // blocks and inlines of Markdown
    'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'p', 'blockquote', 'ul', 'ol', 'li', 'pre', 'code', 'hr',
    'br', 'em', 'strong', 'a', 'img',
    // what course authors write by hand
    'b', 'i', 'u', 'sup', 'sub', 'span',
  ];
  // Each attribute on the one element that needs it; everything else (id, class, style,
  // target, download, every handler, data- and aria- attributes) goes.
  const ATTRS = { a: ['href', 'title'], img: ['src', 'alt', 'title'], ol: ['start'] };
  // As a browser reads an address: blanks and controls around and inside it do not count.
  const BLANKS = /[\u0000-\u0020\u00A0\u1680\u180E\u2000-\u2029\u205F\u3000]/g;
  // A link leads out of the app, to the system's browser. An app path or a fragment would
  // steer the window itself, and no element of course text keeps an id to point a fragment at.
  const LINK = /^https?:\/\//i;
  // A picture is the app's own: its origin, or a path on it (no scheme, no "//" host, no "\").
  const PICTURE = /^(?:ludora:\/\/app\/|(?![a-z][a-z0-9+.-]*:)(?![/\\]{2})[^\\]*$)/i;
  const URI_RULES = { href: LINK, src: PICTURE };

  const purify = DOMPurify;
  purify.addHook('uponSanitizeAttribute', (node, data) => {
    const name = data.attrName;
    const allowed = ATTRS[node.nodeName.toLowerCase()] ?? [];
    if (!allowed.includes(name)) {
      data.keepAttr = false;
      return;
    }
    const rule = URI_RULES[name];
    if (rule !== undefined && !rule.test(data.attrValue.replace(BLANKS, ''))) data.keepAttr = false;
  });
  const CONFIG = {
    ALLOWED_TAGS: TAGS,
    ALLOWED_ATTR: ['href', 'src', 'alt', 'title', 'start'],
    ALLOWED_URI_REGEXP: /^(?:https?:\/\/|ludora:\/\/app\/|(?![a-z][a-z0-9+.-]*:)(?![/\\]{2})[^\\]*$)/i,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    ALLOW_UNKNOWN_PROTOCOLS: false,
    RETURN_DOM_FRAGMENT: true,
  };
  // A link whose address was refused is its text: it should not look like a link that works.
  const unwrapDeadLinks = (fragment) => {
    for (const a of fragment.querySelectorAll('a:not([href])')) a.replaceWith(...a.childNodes);
    return fragment;
  };
  return (html) => unwrapDeadLinks(purify.sanitize(html, CONFIG));
});
