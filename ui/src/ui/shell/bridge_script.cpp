/*
 * Produces the HTML shell a web view loads and the script that ties that page to the runtime.
 * page_html gives an empty document whose only body content is the #ui-root mount point.
 * bridge_script returns the bridge text, optionally preceded by an HTML sanitizer. In the page,
 * the bridge maps the core's node ids to DOM nodes (0 is #ui-root, 1 the head) and exposes
 * window.__ui.apply, which runs a batch op by op, posts any failing op as a bridge-error and
 * carries on, then makes everything outside an aria-modal dialog of the core inert and moves the
 * focus last. Events go back as JSON through the ui message handler: clicks and inputs on listened
 * nodes, popstate, ready, and open-external for http or https links.
 */
#include "ui/shell/bridge_script.hpp"

namespace ui::shell {

namespace {

// Kept small and dependency-free: it runs once per page load and then only applies batches.
constexpr std::string_view kBridge = R"js(
(() => {
  'use strict';
  const handler = window.webkit.messageHandlers.ui;
  const post = (target, type, value) =>
    handler.postMessage(JSON.stringify({ target, type, value: value ?? '' }));
  const here = () => location.pathname + location.search + location.hash;

  // This runs in its own script world: the page's scripts and its frames see neither the
  // handler nor window.__ui, and the listeners pass on trusted events only, so they cannot
  // post events as if they were the user.
  // Node ids are the core's; 0 is the mount point, 1 the document's head.
  const nodes = new Map([[0, document.getElementById('ui-root')], [1, document.head]]);
  const ids = new WeakMap();
  const listeners = new Map();
  const key = (id, type) => id + ' ' + type;

  const node = (id) => {
    const n = nodes.get(id);
    if (n === undefined) throw new Error('unknown node ' + id);
    return n;
  };
  const track = (id, n) => { nodes.set(id, n); ids.set(n, id); };
  // A removed subtree takes its ids with it, listeners included.
  const forget = (n) => {
    const walker = document.createTreeWalker(n, NodeFilter.SHOW_ALL);
    for (let cur = n; cur !== null; cur = walker.nextNode()) {
      const id = ids.get(cur);
      if (id === undefined) continue;
      nodes.delete(id);
      for (const type of ['click', 'input']) listeners.delete(key(id, type));
    }
  };
  // Form controls show their properties, not their attributes, once the user touched them.
  const liveProperty = (el, name) =>
    (name === 'value' && 'value' in el) || ((name === 'checked' || name === 'selected') && name in el);

  // Only the user's own presses count, one click each. A script's event is no one's press; nor
  // is the second click of a double-click (nor a third): it lands on what the first one's step
  // put there, which the user has not seen yet, or opens a link out of the app a second time.
  // Such a click does not even do what a click would, on any element: no link is followed, no
  // checkbox flips. It reaches no handler and opens nothing.
  const isPress = (ev) => ev.isTrusted && (ev.type !== 'click' || ev.detail <= 1);
  document.addEventListener('click', (ev) => { if (!isPress(ev)) ev.preventDefault(); }, true);

  // A held key repeats its keydown, and each would press again whatever has the focus by then:
  // the same button, or the one that took its place. Only the first is the user's press. A
  // field that takes text keeps its repeats.
  const takesText = (el) =>
    el instanceof HTMLTextAreaElement || (el instanceof HTMLElement && el.isContentEditable) ||
    (el instanceof HTMLInputElement &&
     !['button', 'checkbox', 'radio', 'submit', 'reset', 'image', 'file', 'color', 'range'].includes(el.type));
  document.addEventListener('keydown', (ev) => {
    if (ev.isTrusted && ev.repeat && (ev.key === 'Enter' || ev.key === ' ') && !takesText(ev.target)) {
      ev.preventDefault();
    }
  }, true);

  const listen = (id, type) => {
    const el = node(id);
    if (listeners.has(key(id, type))) return;
    const fn = (ev) => {
      if (!isPress(ev)) return;
      if (type === 'click' && el instanceof HTMLAnchorElement && el.hasAttribute('href') &&
          ev.button === 0 && !ev.ctrlKey && !ev.metaKey && !ev.shiftKey && !ev.altKey) {
        ev.preventDefault();  // the router navigates, not the page
      }
      post(id, type, type === 'input' ? el.value : '');
    };
    listeners.set(key(id, type), fn);
    el.addEventListener(type, fn);
  };
  const unlisten = (id, type) => {
    const fn = listeners.get(key(id, type));
    if (fn === undefined) return;
    listeners.delete(key(id, type));
    const el = nodes.get(id);
    if (el !== undefined) el.removeEventListener(type, fn);
  };

  // Inner HTML goes through the app's sanitizer when it gave one (defined before this script,
  // in this world). Without one, a <meta http-equiv> is still dropped: it would reload or
  // redirect the window, and a policy covers scripts, not this.
  const sanitize = globalThis.uiSanitizeHtml;
  const parse = (html) => {
    if (sanitize !== undefined) return sanitize(html);
    const parsed = document.createElement('template');
    parsed.innerHTML = html;
    for (const meta of parsed.content.querySelectorAll('meta')) meta.remove();
    return parsed.content;
  };

  const ops = {
    CreateElement: (m) => track(m.id, document.createElement(m.name)),
    CreateText: (m) => track(m.id, document.createTextNode(m.value ?? '')),
    SetAttribute: (m) => {
      const el = node(m.id);
      el.setAttribute(m.name, m.value ?? '');
      if (liveProperty(el, m.name)) {
        if (m.name === 'value') { if (el.value !== m.value) el.value = m.value ?? ''; }
        else el[m.name] = true;
      }
    },
    RemoveAttribute: (m) => {
      const el = node(m.id);
      el.removeAttribute(m.name);
      if (liveProperty(el, m.name)) { if (m.name === 'value') el.value = ''; else el[m.name] = false; }
    },
    SetText: (m) => { node(m.id).data = m.value ?? ''; },
    SetInnerHtml: (m) => {
      const el = node(m.id);
      for (const child of Array.from(el.childNodes)) forget(child);
      el.replaceChildren(parse(m.value ?? ''));
    },
    Insert: (m) => {
      const before = m.before ? node(m.before) : null;
      node(m.parent ?? 0).insertBefore(node(m.id), before);
    },
    Remove: (m) => {
      const n = node(m.id);
      n.remove();
      forget(n);
    },
    Listen: (m) => listen(m.id, m.name),
    Unlisten: (m) => unlisten(m.id, m.name),
    PushHistory: (m) => { if (here() !== m.value) history.pushState(null, '', m.value); },
    SetTitle: (m) => { document.title = m.value ?? ''; },
    // Done once the batch is in, after holdModal: an inert element takes no focus.
    Focus: (m) => { focusTo = m.id; },
    // The page may scroll in an element of its own rather than in the document.
    ScrollToTop: () => {
      window.scrollTo(0, 0);
      for (const el of nodes.get(0).querySelectorAll('*')) if (el.scrollTop !== 0) el.scrollTop = 0;
    },
  };

  // While a dialog that the core made (aria-modal) is on the page, everything around it is
  // inert: neither a click nor Tab reaches what it covers. Course text cannot make one: its
  // elements are not the core's.
  const inerted = new Set();
  const holdModal = () => {
    const modal = [...nodes.get(0).querySelectorAll('[aria-modal="true"]')].find((el) => ids.has(el));
    const behind = new Set();
    for (let n = modal; n !== undefined && n !== document.body; n = n.parentElement) {
      for (const sibling of n.parentElement.children) if (sibling !== n) behind.add(sibling);
    }
    for (const el of inerted) {
      if (!behind.has(el)) { el.inert = false; inerted.delete(el); }
    }
    for (const el of behind) {
      if (!el.inert) { el.inert = true; inerted.add(el); }
    }
  };

  // One flush's batch. A faulty mutation is reported and skipped, so the rest still applies.
  let focusTo = null;
  const attempt = (what, fn) => {
    try {
      fn();
    } catch (e) {
      post(0, 'bridge-error', what + ': ' + e.message);
    }
  };
  const apply = (batch) => {
    focusTo = null;
    for (const m of batch) {
      attempt(m.op, () => {
        const op = ops[m.op];
        if (op === undefined) throw new Error('unknown op ' + m.op);
        op(m);
      });
    }
    attempt('modal', holdModal);
    if (focusTo !== null) attempt('Focus', () => node(focusTo).focus());
  };

  // A link out of the app (http or https, followed by the user's own press) opens in the
  // system's browser; the window stays on the app. The shell checks the address again.
  document.addEventListener('click', (ev) => {
    if (!isPress(ev) || ev.defaultPrevented || ev.button !== 0) return;
    const a = ev.target instanceof Element ? ev.target.closest('a[href]') : null;
    if (a === null || !/^https?:\/\//i.test(a.href)) return;
    ev.preventDefault();
    post(0, 'open-external', a.href);
  });

  window.__ui = Object.freeze({ apply });
  window.addEventListener('popstate', (ev) => { if (ev.isTrusted) post(0, 'popstate', here()); });
  post(0, 'ready', here());
})();
)js";

// Replaces &, < , > and the double quote with their entities and copies every other byte, single
// quotes and UTF-8 included; e.g. "A & B" becomes "A &amp; B".
std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Each character is mapped once with no look-ahead, so text that is already escaped, such as
      // "&amp;", is escaped again to "&amp;amp;".
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// The title given here is what the window shows until the first batch's SetTitle replaces it. The
// charset meta makes the escaped UTF-8 title read as UTF-8.
std::string page_html(std::string_view title) {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
  html += escape_html(title);
  // The div's id must stay "ui-root": the bridge looks up node 0 with getElementById('ui-root'),
  // and without it every Insert into the root fails and is posted as a bridge-error.
  html += "</title></head><body><div id=\"ui-root\"></div></body></html>\n";
  return html;
}

// Without a sanitizer the bridge runs alone, and its own parse only strips meta elements from
// inner HTML. With one, the sanitizer text comes first, because the bridge reads
// globalThis.uiSanitizeHtml once when it starts and then passes each SetInnerHtml string to it.
// Whatever it returns replaces the element's children.
std::string bridge_script(std::string_view sanitizer) {
  if (sanitizer.empty()) return std::string(kBridge);
  // A sanitizer that fails to define its function stops the bridge: no page rather than an
  // unsanitized one.
  std::string script(sanitizer);
  // The leading newline and semicolon end the sanitizer's last statement even when it lacks a
  // semicolon or ends in a line comment. A top-level throw ends this one script, so the bridge
  // text appended after it never runs.
  script +=
      "\n;if (typeof globalThis.uiSanitizeHtml !== 'function') "
      "throw new Error('the inner HTML sanitizer did not load');\n";
  // Sanitizer and bridge form one script text. The bridge's body is wrapped in an immediately
  // invoked function, so its constants cannot clash with the sanitizer's top-level names.
  script += kBridge;
  return script;
}

}  // namespace ui::shell
