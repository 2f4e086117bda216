// What the web page's benchmarks in Chromium share: playwright-core (from
// the web tests' npm ci in build-test/tests/web/node_modules, or from
// LUMIVEX_NODE_MODULES), the chromium to run (on the PATH, or
// LUMIVEX_CHROMIUM), their command line, a server of the built pages and
// of a page that only asks for animation frames, and medians.
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { accessSync, constants } from 'node:fs';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const modules = process.env.LUMIVEX_NODE_MODULES || path.join(here, '..', 'build-test', 'tests', 'web', 'node_modules');
export const { chromium } = createRequire(path.join(path.resolve(modules), 'x.js'))('playwright-core');

// The options (--NAME VALUE, numbers, defaults given) and the folders of
// built pages; exits with the usage when no folder is given.
export function benchArguments(script, defaults) {
  const options = { ...defaults };
  const dirs = [];
  for (let i = 2; i < process.argv.length; ++i) {
    const arg = process.argv[i];
    const name = arg.replace(/^--/, '');
    if (arg.startsWith('--') && name in options) {
      options[name] = Number(process.argv[++i]);
    } else {
      dirs.push(path.resolve(arg));
    }
  }
  if (dirs.length === 0) {
    console.error(`usage: ${script} ${Object.keys(defaults).map((o) => `[--${o} N]`).join(' ')} DIR...`);
    process.exit(2);
  }
  return { options, dirs };
}

// Debian's chromium, found on the PATH as the web tests find it.
export function chromiumPath() {
  if (process.env.LUMIVEX_CHROMIUM) return process.env.LUMIVEX_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(path.join(dir, name), constants.X_OK);
        return path.join(dir, name);
      } catch {
        // not here
      }
    }
  }
  throw new Error('chromium is not on the PATH');
}

// A page that only counts its animation frames and asks for the next.
const EMPTY_PAGE = `<!DOCTYPE html><html><body style="background:#000"><script>
window.lumivex = { state: 'running', framesDone: 0 };
const frame = () => { window.lumivex.framesDone += 1; requestAnimationFrame(frame); };
requestAnimationFrame(frame);
</script></body></html>`;

// Pages that show a change every animation frame and nothing else, to tell
// what any animated page pays in a browser from what a page's own drawing
// does: each counts its frames as the empty page does and changes, each
// frame, what its name says. Served at /compare/<path>/.
const countFrames = (change) => `window.lumivex = { state: 'running', framesDone: 0 };
const frame = () => { window.lumivex.framesDone += 1; ${change} requestAnimationFrame(frame); };
requestAnimationFrame(frame);`;
// Pixels of a canvas of W x H CSS pixels (its own pixels at the viewport's
// scale of 1), each put as the page puts its pictures, black and grey in turn.
const pixelsOnCanvas = (width, height, points) => `<!DOCTYPE html><html><body style="background:#000;margin:0">
<canvas id="c" width="${width}" height="${height}" style="position:absolute;left:60px;top:70px"></canvas><script>
const context = document.getElementById('c').getContext('2d', { alpha: false });
const pixel = new ImageData(1, 1);
${countFrames(`pixel.data.fill(window.lumivex.framesDone % 2 ? 128 : 0); pixel.data[3] = 255;
  for (const [x, y] of ${JSON.stringify(points)}) context.putImageData(pixel, x, y);`)}
</script></body></html>`;
export const COMPARISON_PAGES = [
  {
    path: 'pixel-1280x960',
    name: 'one pixel a frame on a canvas of 1280 x 960',
    body: pixelsOnCanvas(1280, 960, [[7, 7]]),
  },
  {
    // The same drawn by a worker on the canvas's OffscreenCanvas.
    path: 'pixel-1280x960-worker',
    name: 'one pixel a frame on a canvas of 1280 x 960, drawn by a worker',
    body: `<!DOCTYPE html><html><body style="background:#000;margin:0">
<canvas id="c" width="1280" height="960" style="position:absolute;left:60px;top:70px"></canvas><script>
window.lumivex = { state: 'running', framesDone: 0 };
const worker = new Worker('worker.js');
const offscreen = document.getElementById('c').transferControlToOffscreen();
worker.postMessage(offscreen, [offscreen]);
worker.onmessage = (event) => { window.lumivex.framesDone = event.data; };
</script></body></html>`,
    files: {
      'worker.js': `let frames = 0;
onmessage = (event) => {
  const context = event.data.getContext('2d', { alpha: false });
  const pixel = new ImageData(1, 1);
  const frame = () => {
    frames += 1;
    pixel.data.fill(frames % 2 ? 128 : 0);
    pixel.data[3] = 255;
    context.putImageData(pixel, 7, 7);
    postMessage(frames);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
};`,
    },
  },
  {
    // A change as spread as the picture's, whose lines are drawn mirrored.
    path: 'corners-1280x960',
    name: 'four pixels a frame, one near each corner of a canvas of 1280 x 960',
    body: pixelsOnCanvas(1280, 960, [[7, 7], [1272, 7], [7, 952], [1272, 952]]),
  },
  { path: 'pixel-16x16', name: 'one pixel a frame on a canvas of 16 x 16', body: pixelsOnCanvas(16, 16, [[7, 7]]) },
  {
    path: 'element-1x1',
    name: 'a 1 x 1 element changing its background colour each frame, no canvas',
    body: `<!DOCTYPE html><html><body style="background:#000;margin:0">
<div id="d" style="position:absolute;left:67px;top:77px;width:1px;height:1px;background:#000"></div><script>
const dot = document.getElementById('d').style;
${countFrames("dot.backgroundColor = window.lumivex.framesDone % 2 ? '#808080' : '#000';")}
</script></body></html>`,
  },
];
const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.png': 'image/png',
};

// Serves DIR/<path> at /<n>/<path> for the n-th folder, the empty page at
// /empty/ and the comparison pages at /compare/<path>/, each with the
// headers given. Resolves to the server.
export function serveFolders(dirs, headers = {}) {
  const server = createServer(async (request, response) => {
    if (/^\/empty\/(\?|$)/.test(request.url)) {
      response.writeHead(200, { 'Content-Type': 'text/html', ...headers });
      response.end(EMPTY_PAGE);
      return;
    }
    const compared = /^\/compare\/([^/]+)\/([^?#]*)/.exec(request.url);
    const comparison = compared && COMPARISON_PAGES.find((c) => c.path === compared[1]);
    const body = comparison && (compared[2] === '' ? comparison.body : comparison.files?.[compared[2]]);
    if (body !== undefined && body !== null) {
      response.writeHead(200, { 'Content-Type': compared[2] === '' ? 'text/html' : 'text/javascript', ...headers });
      response.end(body);
      return;
    }
    const match = /^\/(\d+)\/([^?#]*)/.exec(request.url);
    const dir = match ? dirs[Number(match[1])] : undefined;
    const file = match ? match[2] || 'index.html' : '';
    try {
      if (dir === undefined || file.includes('..')) throw new Error('not here');
      const body = await readFile(path.join(dir, file));
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', ...headers });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1];
}

// Serves the builds' folders and an empty page beside them, launches Chromium
// with the given arguments, and measures every page once a turn, the pages in
// the same order each turn, so that the machine's load falls on all of them
// alike; with compare, the comparison pages too, before the empty page.
// Returns the pages (name, url), the empty one last, and each one's
// measurements.
export async function measureTurns({ dirs, headers, launchArgs, options, measure, compare = false }) {
  const server = await serveFolders(dirs, headers);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: launchArgs });
  const pages = [...dirs.map((dir, d) => ({ name: dir, url: `${base}/${d}/?seed=${options.seed}` })),
    ...(compare ? COMPARISON_PAGES.map((c) => ({ name: `(${c.name})`, url: `${base}/compare/${c.path}/` })) : []),
    { name: '(a page that only asks for animation frames)', url: `${base}/empty/` }];
  const results = pages.map(() => []);
  try {
    for (let round = 0; round < options.rounds; ++round) {
      for (let p = 0; p < pages.length; ++p) results[p].push(await measure(browser, pages[p].url));
    }
  } finally {
    await browser.close();
    server.close();
  }
  return { pages, results };
}
