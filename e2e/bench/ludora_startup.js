'use strict';
// Start-up of ludora in the real window, over 10 starts: from asking WebKitWebDriver for a
// session (which starts the app) to the first painted screen (the navigation bar in the DOM,
// then one animation frame). The driver process itself is started before the clock runs.
// Also in the page: from navigation start to that frame (performance.now()).
// Run: cmake --build build --target ludora_startup_bench (needs E2E_APP and E2E_DRIVER).

const { startLudora, median } = require('../support/ludora');

const STARTS = 10;

async function main() {
  const client = [];
  const page = [];
  for (let i = 0; i < STARTS; i++) {
    const session = await startLudora();
    try {
      const painted = await session.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => done(performance.now()));`);
      client.push(session.startupMs);
      page.push(painted);
    } finally {
      await session.stop();
    }
  }
  const fmt = (xs) => `median ${median(xs).toFixed(0)} ms, min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}`;
  console.log(`session request to first painted screen (${STARTS} starts): ${fmt(client)}`);
  console.log(`page navigation start to first painted frame: ${fmt(page)}`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
