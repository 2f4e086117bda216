// What the web page costs the whole browser: the CPU time of every process
// of a headless Chromium (the browser, the GPU process that composites the
// canvas, the renderer, the network and other utility processes) per frame
// the page shows, side by side with a page that does nothing but ask for the
// next animation frame, in the same browser, in turns.
//
//   node bench/web_browser_cpu.mjs [--seconds S] [--rounds R] [--seed N] [--compare 0] DIR...
//
// DIR is a built page (build/web). The browser's window and the page's
// viewport are 1400 x 1100, where the page shows the picture at twice its
// size. Beside the built pages and the empty one, unless --compare is 0,
// are pages that show a change each frame and do nothing else (a pixel of
// a large or a small canvas, four far apart, a 1 x 1 element's colour;
// web_bench.mjs's COMPARISON_PAGES): what any page that changes each frame
// pays in this browser. Each turn opens each page in a new tab (the one
// before closed), lets 60 frames pass, then reads utime + stime of every
// process descended from this one in /proc before and after S seconds, and
// divides by the frames the page showed in between
// (window.lumivex.framesDone). Prints, per page,
// the median over turns of the CPU per frame in all, of the GPU process and
// of the renderers, and each page's ratio to the empty page.
//
// playwright-core and chromium as bench/web_bench.mjs finds them.
import { readdirSync, readFileSync } from 'node:fs';

import { benchArguments, measureTurns, median } from './web_bench.mjs';

const { options, dirs } = benchArguments('web_browser_cpu.mjs', { seconds: 10, rounds: 5, seed: 7, compare: 1 });

const TICKS = 100;  // USER_HZ: /proc counts CPU time in hundredths of a second

// Every process descended from this one: pid -> { ticks, kind }, kind the
// Chromium process type ('browser', 'gpu-process', 'renderer', 'utility', ...).
function processTree() {
  const parent = new Map();
  const ticks = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      // The fields after the command's closing parenthesis: state, ppid, ... utime (14), stime (15).
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = new Map();
  const within = (pid) => {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) if (p === process.pid) return true;
    return false;
  };
  for (const [pid, t] of ticks) {
    if (pid === process.pid || !within(pid)) continue;
    let kind = 'other';
    try {
      // Chromium rewrites its children's command lines into one string.
      const command = readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      const type = /--type=(\S+)/.exec(command);
      kind = type ? type[1] : (/chrom/.test(command.split(/[\0 ]/)[0]) ? 'browser' : 'other');
    } catch {
      // ended meanwhile
    }
    tree.set(pid, { ticks: t, kind });
  }
  return tree;
}

// CPU ms of each kind of process between two readings; a process that
// began in between counts from 0, one that ended is lost (none does while a
// page runs).
function spent(before, after) {
  const by = { all: 0 };
  for (const [pid, { ticks, kind }] of after) {
    const ms = ((ticks - (before.get(pid)?.ticks ?? 0)) * 1000) / TICKS;
    by[kind] = (by[kind] ?? 0) + ms;
    by.all += ms;
  }
  return by;
}

async function measure(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1100 } });
  await page.goto(url);
  await page.waitForFunction(() => window.lumivex.state === 'running' && window.lumivex.framesDone >= 60,
                             null, { timeout: 30000 });
  const framesBefore = await page.evaluate(() => window.lumivex.framesDone);
  const before = processTree();
  await new Promise((resolve) => setTimeout(resolve, options.seconds * 1000));
  const after = processTree();
  const framesAfter = await page.evaluate(() => window.lumivex.framesDone);
  await page.close();
  const frames = framesAfter - framesBefore;
  const by = spent(before, after);
  const perFrame = (kind) => (by[kind] ?? 0) / frames;
  return {
    all: perFrame('all'), gpu: perFrame('gpu-process'), renderer: perFrame('renderer'),
    browser: perFrame('browser'), frames,
  };
}

const { pages, results } = await measureTurns({
  dirs, launchArgs: ['--window-size=1400,1100'], options, measure, compare: options.compare !== 0,
});
const empty = median(results[pages.length - 1].map((r) => r.all));
console.log(`All of Chromium's CPU per frame (ms), 1400 x 1100, medians of ${options.rounds} turns of `
            + `${options.seconds} s, seed ${options.seed}:`);
console.log('      all      GPU renderer  browser  frames  x empty  page');
for (let p = 0; p < pages.length; ++p) {
  const r = results[p];
  const m = (key) => median(r.map((x) => x[key])).toFixed(3).padStart(9);
  const ratio = (median(r.map((x) => x.all)) / empty).toFixed(2).padStart(8);
  console.log(`${m('all')}${m('gpu')}${m('renderer')}${m('browser')}${String(median(r.map((x) => x.frames))).padStart(8)}`
              + `${ratio}  ${pages[p].name}`);
}
