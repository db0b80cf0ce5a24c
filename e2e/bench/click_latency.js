'use strict';
// Click-to-updated-DOM latency in the real window, over 100 clicks on the demo's counter.
// Two figures:
//  - in the page: from the click event's time stamp to the moment the batch that C++ sent
//    back has changed the counter's text (a MutationObserver records it);
//  - from the client: one WebDriver click plus polling until the new text is read.
// Run: cmake --build build --target e2e_click_latency (needs E2E_APP and E2E_DRIVER).

const { By } = require('selenium-webdriver');
const { startSession } = require('../support/driver');

const CLICKS = 100;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

async function main() {
  const session = await startSession({ readyCss: '#increment' });
  const { driver } = session;
  try {
    const button = await driver.findElement(By.id('increment'));
    const count = await driver.findElement(By.id('count'));
    // Warm-up: the first round trip is much slower than the steady state.
    for (let i = 0; i < 5; i++) await button.click();
    await driver.executeScript(`
      const count = document.getElementById('count');
      const button = document.getElementById('increment');
      window.__latency = [];
      let clickedAt = null;
      button.addEventListener('click', (ev) => { clickedAt = ev.timeStamp; }, true);
      new MutationObserver(() => {
        if (clickedAt !== null) { window.__latency.push(performance.now() - clickedAt); clickedAt = null; }
      }).observe(count, { childList: true, characterData: true, subtree: true });
    `);
    const start = Number((await count.getText()).replace(/\D+/g, ''));
    const client = [];
    for (let i = 1; i <= CLICKS; i++) {
      const want = `Count: ${start + i}`;
      const t0 = process.hrtime.bigint();
      await button.click();
      while ((await count.getText()) !== want) {
        // poll: a read is one WebDriver round trip
      }
      client.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
    const page = await driver.executeScript('return window.__latency;');
    if (page.length !== CLICKS) throw new Error(`saw ${page.length} DOM updates for ${CLICKS} clicks`);
    const fmt = (x) => x.toFixed(2);
    console.log(`clicks: ${CLICKS}`);
    console.log(`in page, click event to updated DOM: median ${fmt(median(page))} ms, p90 ${fmt(percentile(page, 0.9))} ms, max ${fmt(Math.max(...page))} ms`);
    console.log(`client, WebDriver click until new text read: median ${fmt(median(client))} ms, p90 ${fmt(percentile(client, 0.9))} ms`);
  } finally {
    await session.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exitCode = 1;
});
