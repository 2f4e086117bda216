// Script time per frame of the web page in Chromium, for one or more built
// pages (folders holding index.html, lumivex.js and lumivex.wasm), measured
// in turns so that a busy machine slows them alike.
//
//   node bench/web_frame_time.mjs [--seconds S] [--rounds R] [--seed N] DIR...
//
// Each turn opens a page with ?seed=N, lets 60 frames pass, then for S
// seconds times every animation-frame callback of the page (the page's whole
// work of a frame: the module's frame, the canvas updates, asking for the
// next frame) and reads Chromium's own ScriptDuration counter. The page is
// served cross-origin isolated, so performance.now() counts in 5 us steps
// rather than 100 us. Prints, per folder, the median over turns of the
// median callback, of the mean callback and of ScriptDuration per frame;
// and the same for a page that does nothing but ask for the next animation
// frame, measured in the same turns: what any animated page pays here.
//
// playwright-core and chromium as bench/web_bench.mjs finds them.
import { benchArguments, measureTurns, median } from './web_bench.mjs';

const { options, dirs } = benchArguments('web_frame_time.mjs', { seconds: 10, rounds: 3, seed: 7 });

// The page is served cross-origin isolated, for fine timings.
const ISOLATED = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };

async function measure(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1100 } });
  await page.addInitScript(() => {
    const request = window.requestAnimationFrame.bind(window);
    window.frameTimes = [];
    window.requestAnimationFrame = (callback) => request((now) => {
      const start = performance.now();
      callback(now);
      window.frameTimes.push(performance.now() - start);
    });
  });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const sample = async () => {
    const metrics = (await cdp.send('Performance.getMetrics')).metrics;
    const script = metrics.find((m) => m.name === 'ScriptDuration').value;
    const { frames, isolated } = await page.evaluate(() => ({
      frames: window.lumivex.framesDone, isolated: window.crossOriginIsolated }));
    return { script, frames, isolated };
  };
  await page.goto(url);
  await page.waitForFunction(() => window.lumivex.state === 'running' && window.lumivex.framesDone >= 60,
                             null, { timeout: 30000 });
  await page.evaluate(() => { window.frameTimes = []; });
  const before = await sample();
  await page.waitForTimeout(options.seconds * 1000);
  const after = await sample();
  const times = await page.evaluate(() => window.frameTimes);
  await page.close();
  if (!after.isolated) throw new Error('the page is not cross-origin isolated: timings would be coarse');
  const frames = after.frames - before.frames;
  return {
    median: median(times),
    mean: times.reduce((a, b) => a + b, 0) / times.length,
    script: ((after.script - before.script) * 1000) / frames,
    frames,
  };
}

const { pages, results } = await measureTurns({ dirs, headers: ISOLATED, options, measure });
console.log(`Script time per frame (ms), ${options.rounds} turns of ${options.seconds} s, seed ${options.seed}:`);
console.log('  callback median  callback mean  ScriptDuration  frames  page');
for (let p = 0; p < pages.length; ++p) {
  const r = results[p];
  const m = (key) => median(r.map((x) => x[key])).toFixed(3).padStart(15);
  console.log(`${m('median')}${m('mean')}${m('script')}${String(median(r.map((x) => x.frames))).padStart(8)}  ${pages[p].name}`);
}
