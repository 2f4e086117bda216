// The web page in Debian's chromium: it runs the animation paced to 60 frames
// a second, shows the same pixels as the headless recorder for the same seed
// (?seed=S or #seed=S, or the clock's low 16 bits), ends on a key, a tap, a
// click or a pen with the farewell in the page and a control to run it
// again, fits phones, small windows and large screens (device emulation),
// holds a screen wake lock while it runs, runs offline once visited, and says
// plainly what is wrong when it cannot run. LUMIVEX_BROWSER is the chromium
// to run.
import assert from 'node:assert/strict';
import { cpSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { test } from 'node:test';

import { chromium } from 'playwright-core';

import {
  BLACK, FAREWELL_HEAD, HEIGHT, SEED, WAIT_MS, WEB_DIR, WIDTH, assertRecorderFrame, assertShownFrame, decodePng,
  firstDifference, grab, outputText, record, serve, state, waitFor, waitFrames, waitState, withBrowser,
} from './support.mjs';

const env = withBrowser((executablePath) => chromium.launch({ executablePath, timeout: WAIT_MS }));

// A new page of a context, its console errors and uncaught exceptions
// collected.
async function watched(context) {
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_MS);
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  return { page, errors };
}

// Opens the page in a context of its own and collects console errors.
// seed: asked for in the address (?seed=S; null for none). clockSecond:
// Date.now fixed at that second. fastScreen: animation frames come every
// 4 ms, as on a 250 Hz screen. noCanvas: no 2D context. wakeLock: 'none'
// (the browser has none), 'refused' (it says no) or 'fake' (one the test
// drives: window.testLocks, with the page's visibility in
// window.testVisibility). device: the viewport, device pixels and touch, as
// Playwright's contexts take them. url: another address. slowScripts: the
// page's scripts arrive that many ms late, as on a slow network, so that
// the browser paints the page before they run. failingPut: putImageData
// throws after that many calls, as a canvas out of memory does.
async function open({
  seed = SEED, clockSecond = null, fastScreen = false, noCanvas = false, wakeLock = null, url = null,
  device = { viewport: { width: 1400, height: 1100 } }, slowScripts = 0, failingPut = null,
} = {}) {
  const context = await env.browser.newContext(device);
  const { page, errors } = await watched(context);
  if (slowScripts > 0) {
    await page.route(/\.js(\?|$)/, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, slowScripts));
      await route.continue();
    });
  }
  await page.addInitScript(({ ms, fastScreen, noCanvas, wakeLock, failingPut }) => {
    if (ms !== null) Date.now = () => ms;
    if (failingPut !== null) {
      const put = CanvasRenderingContext2D.prototype.putImageData;
      let left = failingPut;
      CanvasRenderingContext2D.prototype.putImageData = function putImageData(...args) {
        if (--left < 0) throw new RangeError('the canvas is out of memory');
        return put.apply(this, args);
      };
    }
    if (fastScreen) window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 4);
    if (noCanvas) HTMLCanvasElement.prototype.getContext = () => null;
    if (wakeLock === 'none') delete Navigator.prototype.wakeLock;
    if (wakeLock === 'refused') {
      Object.defineProperty(navigator, 'wakeLock', {
        value: { request: () => Promise.reject(new DOMException('not now', 'NotAllowedError')) },
      });
    }
    if (wakeLock === 'fake') {
      // A lock per request, which the browser lets go when the page is hidden.
      window.testLocks = [];
      window.testVisibility = 'visible';
      Object.defineProperty(document, 'visibilityState', { get: () => window.testVisibility });
      Object.defineProperty(navigator, 'wakeLock', {
        value: {
          request: async (type) => {
            const lock = new EventTarget();
            lock.type = type;
            lock.released = false;
            lock.release = async () => {
              if (lock.released) return;
              lock.released = true;
              lock.dispatchEvent(new Event('release'));
            };
            window.testLocks.push(lock);
            return lock;
          },
        },
      });
    }
  }, { ms: clockSecond === null ? null : clockSecond * 1000, fastScreen, noCanvas, wakeLock, failingPut });
  await page.goto(url ?? (seed === null ? env.url : `${env.url}?seed=${seed}`));
  return { page, errors, close: () => context.close() };
}

const box = (page) => page.locator('#screen').boundingBox();

// The canvas lies whole inside the viewport.
async function assertWhole(page) {
  const b = await box(page);
  const view = page.viewportSize();
  assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= view.width + 0.01 && b.y + b.height <= view.height + 0.01,
            `the canvas ${JSON.stringify(b)} lies within the ${view.width} x ${view.height} viewport`);
  return b;
}

// The picture is crisp: a full-size canvas's screenshot has no colour the
// screen cannot have (16 at most), so that each page pixel is one of the
// canvas's, never a blend of neighbours; a shrunk one is shown pixel for
// device pixel.
async function assertCrisp(page, shot, what) {
  const b = await box(page);
  if (shot.width < WIDTH) {
    const ratio = await page.evaluate(() => window.devicePixelRatio);
    assert.deepEqual([b.width * ratio, b.height * ratio], [shot.width, shot.height], `${what}: the shrunk picture is not scaled`);
    return;
  }
  // The left half: the full-screen control may lie over the right.
  const seen = await decodePng(page, await page.screenshot({ clip: { ...b, width: b.width / 2 } }));
  const colours = new Set(seen.rgba);
  assert.ok(colours.size <= 16, `${what}: ${colours.size} colours on the page, not blended`);
  assert.ok(colours.size >= 3, `the picture shows (${colours.size} colours)`);
}

// The canvas is factor times 640 x 480 on the page, each of its pixels a
// uniform factor x factor block (no smoothing), with black around it.
async function assertScaled(page, factor) {
  const b = await box(page);
  assert.deepEqual([b.width, b.height], [WIDTH * factor, HEIGHT * factor]);
  assert.ok(b.x >= 8, 'room beside the canvas');
  // Around the title: 160 x 80 pixels from (240, 160), and 8 page pixels to the left of the canvas.
  const margin = 8;
  const clip = { x: b.x - margin, y: b.y + 160 * factor, width: margin + 160 * factor, height: 80 * factor };
  const shot = await decodePng(page, await page.screenshot({ clip }));
  const pixel = (x, y) => shot.rgba[y * shot.width + x];
  for (let y = 0; y < shot.height; ++y) {
    for (let x = 0; x < margin; ++x) assert.equal(pixel(x, y), BLACK, `black beside the canvas at (${x}, ${y})`);
  }
  let lit = 0;
  for (let y = 0; y < shot.height; ++y) {
    for (let x = margin; x < shot.width; ++x) {
      const corner = pixel(margin + Math.floor((x - margin) / factor) * factor, Math.floor(y / factor) * factor);
      assert.equal(pixel(x, y), corner, `one colour in each ${factor} x ${factor} block, at (${x}, ${y})`);
      if (corner !== BLACK) ++lit;
    }
  }
  assert.ok(lit > 0, 'the title shows');
}

const at = (rgba, x, y) => rgba[y * WIDTH + x];

// Rows where the title and byline are drawn (text rows 12 and 14) and their
// mirror images: the text is not mirrored, the lines are.
function nearText(y) {
  const inText = (row) => (row >= 176 && row < 192) || (row >= 208 && row < 224);
  return inText(y) || inText(HEIGHT - 1 - y);
}

function assertMirrored(rgba) {
  let lit = 0;
  for (let y = 0; y < HEIGHT; ++y) {
    if (nearText(y)) continue;
    for (let x = 0; x < WIDTH; ++x) {
      const p = at(rgba, x, y);
      if (p !== BLACK) ++lit;
      if (p !== at(rgba, WIDTH - 1 - x, y) || p !== at(rgba, x, HEIGHT - 1 - y)) {
        assert.fail(`pixel (${x}, ${y}) differs from its mirror images`);
      }
    }
  }
  assert.ok(lit > 1000, `lines are drawn (${lit} lit pixels)`);
}

function colorsOf(rgba) {
  return new Set(rgba).size;
}


test('runs the animation as the recorder does, paced, until a key ends it', async () => {
  const { page, errors, close } = await open();
  await waitFrames(page, 80);

  const shot = await grab(page);
  assertMirrored(shot.rgba);
  assert.ok(colorsOf(shot.rgba) >= 4, `several colours (${colorsOf(shot.rgba)} with black)`);

  // ?seed=S runs what lumivex-record --seed S replays, title included.
  await assertRecorderFrame(page, shot, SEED, env.scratch);

  await assertScaled(page, 2);

  // The picture moves on from frame to frame.
  await waitFrames(page, shot.frames + 1);
  const next = await grab(page);
  assert.notEqual(firstDifference(shot.rgba, next.rgba), null, 'the next frame differs');

  // Modifiers alone produce no character and do not end it.
  const before = await page.evaluate(() => window.lumivex.framesDone);
  for (const key of ['Shift', 'Control', 'Alt', 'CapsLock']) await page.keyboard.press(key);
  await waitFrames(page, before + 10);
  assert.equal(await page.evaluate(() => window.lumivex.state), 'running');

  await page.keyboard.press('x');
  await waitState(page, 'ended');
  const ended = await page.evaluate(() => ({ ...window.lumivex, output: document.getElementById('output').textContent }));
  assert.equal(ended.exitStatus, 0);
  const expected = record(['--seed', String(SEED), '--frames', '0']).stdout;
  assert.ok(expected.startsWith(FAREWELL_HEAD), 'the recorder prints the farewell');
  assert.equal(ended.output, expected);

  // The canvas is cleared and no frame runs any more.
  const last = await grab(page);
  assert.ok(last.rgba.every((p) => p === BLACK), 'the canvas is black');
  await page.evaluate(() => new Promise((resolve) => {
    let left = 30;
    const tick = () => (--left > 0 ? requestAnimationFrame(tick) : resolve());
    requestAnimationFrame(tick);
  }));
  assert.equal(await page.evaluate(() => window.lumivex.framesDone), ended.framesDone);
  assert.deepEqual(errors, []);
  await close();
});

test('seeded by the clock, on a fast screen it runs 60 frames a second at most; an extended key ends it', async () => {
  // Without ?seed= the clock's low 16 bits seed the run.
  const { page, errors, close } = await open({ seed: null, clockSecond: 3 * 65536 + 7, fastScreen: true });
  await waitFrames(page, 5);
  await assertRecorderFrame(page, await grab(page), 7, env.scratch);
  await page.setViewportSize({ width: 900, height: 700 });
  await waitFor(page, () => document.getElementById('screen').clientWidth === 640);
  await assertScaled(page, 1);
  const clock = () => page.evaluate(() => ({ ms: performance.now(), frames: window.lumivex.framesDone }));
  const start = await clock();
  await waitFor(page, (t) => performance.now() - t >= 1000, start.ms);
  const end = await clock();
  const rate = ((end.frames - start.frames) * 1000) / (end.ms - start.ms);
  assert.ok(rate <= 61, `${rate.toFixed(1)} frames a second`);
  assert.ok(rate >= 10, `the animation runs (${rate.toFixed(1)} frames a second)`);
  await page.keyboard.press('ArrowLeft');
  await waitState(page, 'ended');
  const output = await page.evaluate(() => document.getElementById('output').textContent);
  assert.ok(output.startsWith(FAREWELL_HEAD), JSON.stringify(output));
  assert.equal(await page.evaluate(() => window.lumivex.exitStatus), 0);
  assert.deepEqual(errors, []);
  await close();
});

test('without a 2D canvas the one message appears and nothing runs', async () => {
  const { page, errors, close } = await open({ seed: null, noCanvas: true });
  await waitState(page, 'ended');
  const ended = await page.evaluate(() => ({ ...window.lumivex, output: document.getElementById('output').textContent }));
  const expected = record(['--no-display']);
  assert.equal(expected.status, 1);
  assert.equal(ended.exitStatus, 1);
  assert.equal(ended.output, expected.stdout);
  assert.equal(ended.framesDone, 0);
  assert.deepEqual(errors, []);
  await close();
});

// A copy of the page with one thing wrong, served on a port of its own:
// 'missing' (no lumivex.wasm), 'garbage' (not a module), 'truncated' (its
// first half), 'mismatched' (exports the page calls renamed, as a module of
// another build has them), 'no FILE' (FILE removed) or 'stalled' (its
// download stops half way and never ends).
async function brokenSite(kind) {
  const dir = path.join(env.scratch, kind.replace(/\W/g, '_'));
  cpSync(WEB_DIR, dir, { recursive: true });
  const wasm = path.join(dir, 'lumivex.wasm');
  const bytes = readFileSync(wasm);
  if (kind === 'missing') rmSync(wasm);
  if (kind === 'garbage') writeFileSync(wasm, 'not a module');
  if (kind === 'truncated') writeFileSync(wasm, bytes.subarray(0, bytes.length >> 1));
  if (kind === 'mismatched') {
    let text = bytes.toString('latin1');
    for (const name of ['__wasm_call_ctors', 'lumivex_fix_seed', 'lumivex_key_name']) {
      assert.ok(text.includes(name), name);
      text = text.replace(name, `${name.slice(0, -1)}X`);
    }
    writeFileSync(wasm, Buffer.from(text, 'latin1'));
  }
  if (kind.startsWith('no ')) rmSync(path.join(dir, kind.slice(3)));
  return kind === 'stalled' ? stallingServe(dir) : serve(dir);
}

// Serves dir as the page's server does, but sends only the first half of
// lumivex.wasm and then nothing more, holding the connection open.
function stallingServe(dir) {
  const sockets = new Set();
  const server = createServer((request, response) => {
    const file = path.join(dir, new URL(request.url, 'http://x').pathname.slice(1) || 'index.html');
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const type = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' }[path.extname(file)];
    response.writeHead(200, { 'Content-Type': type ?? 'application/octet-stream', 'Content-Length': body.length });
    if (file.endsWith('.wasm')) response.write(body.subarray(0, body.length >> 1));
    else response.end(body);
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    stop: () => new Promise((done) => {
      for (const socket of sockets) socket.destroy();
      server.close(done);
    }),
  })));
}

const BROWSER_LOAD_ERROR = /^Failed to load resource|^Refused to execute script from .* because its MIME type/;

test('when it cannot run, the page says why in one sentence and throws nothing', async () => {
  const LOADS = /did not load; reload the page, and if it stays so, the site lacks the file/;
  const cases = [
    { what: 'opened as a file', url: `file://${path.join(WEB_DIR, 'index.html')}`, says: /must be served over HTTP.*scripts\/serve-web\.sh/ },
    { what: 'missing', says: /lumivex\.wasm could not be loaded \(HTTP 404/ },
    { what: 'garbage', says: /lumivex\.wasm is not a module this page can run/ },
    { what: 'truncated', says: /lumivex\.wasm is not a module this page can run/ },
    { what: 'mismatched', says: /lumivex\.wasm is not the module this page was built with \(it has no __wasm_call_ctors, lumivex_fix_seed, lumivex_key_name\); reload the page/ },
    { what: 'no seed.js', says: new RegExp(`^Lumivex could not start: seed\\.js ${LOADS.source}`) },
    { what: 'no placement.js', says: new RegExp(`^Lumivex could not start: placement\\.js ${LOADS.source}`) },
    { what: 'no wake_lock.js', says: new RegExp(`^Lumivex could not start: wake_lock\\.js ${LOADS.source}`) },
    { what: 'stalled', says: /lumivex\.wasm stopped downloading \(nothing came for 15 s\); check the connection/ },
    { what: 'stopped while it runs', failingPut: 200,
      says: /^Lumivex stopped: RangeError: the canvas is out of memory; reload the page to run it again\.\n$/ },
  ];
  for (const c of cases) {
    const site = c.url === undefined && c.failingPut === undefined ? await brokenSite(c.what) : null;
    try {
      const { page, errors, close } = await open({ url: c.url ?? site?.url, failingPut: c.failingPut ?? null });
      await waitState(page, 'failed');
      const output = await page.evaluate(() => document.getElementById('output').textContent);
      assert.match(output, c.says, c.what);
      assert.equal(output.trim().split('\n').length, 1, `${c.what}: one line (${JSON.stringify(output)})`);
      assert.ok(await page.locator('#output').isVisible(), `${c.what}: the sentence shows`);
      assert.ok(await page.locator('#screen').isHidden(), `${c.what}: no black picture in its place`);
      // The browser itself logs a failed fetch (and the 404 page it will not
      // run as a script); nothing else may be an error.
      assert.deepEqual(errors.filter((e) => !BROWSER_LOAD_ERROR.test(e)), [], c.what);
      await close();
    } finally {
      await site?.stop();
    }
  }
  // Without lumivex.js nothing of the page's runs: the page's own sentence
  // appears a few seconds on.
  const site = await brokenSite('no lumivex.js');
  try {
    const { page, errors, close } = await open({ url: site.url });
    await waitFor(page, () => getComputedStyle(document.getElementById('unstarted')).visibility === 'visible', null,
                  'the sentence of a page whose script never ran');
    assert.match(await page.locator('#unstarted').innerText(), /^Lumivex could not start: its script lumivex\.js did not run\. Reload the page/);
    assert.deepEqual(errors.filter((e) => !BROWSER_LOAD_ERROR.test(e)), []);
    await close();
  } finally {
    await site.stop();
  }
});

test('it runs under its strict Content-Security-Policy, which its server sends too; a policy that blocks it is named', async () => {
  const site = await fetch(env.url);
  const html = await site.text();
  const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]+)"/.exec(html)?.[1];
  assert.ok(meta, 'the page carries its policy');
  for (const directive of ["default-src 'none'", "script-src 'self' 'wasm-unsafe-eval'", "img-src 'self'",
    "manifest-src 'self'", "worker-src 'self'", "connect-src 'self'", "style-src 'self'"]) {
    assert.ok(meta.split(/;\s*/).includes(directive), directive);
  }
  assert.equal(site.headers.get('content-security-policy'), meta, 'the server sends the same policy');
  assert.equal(site.headers.get('x-content-type-options'), 'nosniff');
  assert.equal(site.headers.get('referrer-policy'), 'no-referrer');
  assert.ok(!/<script>|<style>|\son[a-z]+=|style="/.test(html), 'nothing inline');

  // A whole run, then Run again, with nothing refused; an inline script is.
  const { page, errors, close } = await open();
  await page.evaluate(() => {
    window.testRefused = [];
    document.addEventListener('securitypolicyviolation', (event) => window.testRefused.push(event.effectiveDirective));
  });
  await waitFrames(page, 30);
  await assertRecorderFrame(page, await grab(page), SEED, env.scratch);
  await page.keyboard.press('x');
  await waitState(page, 'ended');
  await page.click('#again');
  await waitFrames(page, 5);
  assert.deepEqual(await page.evaluate(() => window.testRefused), []);
  const inline = await page.evaluate(() => {
    const script = document.createElement('script');
    script.textContent = 'window.testInline = true;';
    document.body.append(script);
    return window.testInline === true;
  });
  assert.equal(inline, false, 'an inline script does not run');
  assert.deepEqual(errors.filter((e) => !/^Executing inline script violates/.test(e)), []);
  await close();

  // The usual policy of a host, which allows no WebAssembly.
  const strict = await serve(WEB_DIR, 0, { policy: "default-src 'self'" });
  try {
    const blocked = await open({ url: `${strict.url}?seed=${SEED}` });
    await waitState(blocked.page, 'failed');
    assert.match(await outputText(blocked.page), /^Lumivex could not start: a Content-Security-Policy blocked lumivex\.wasm.*; the site's policy must allow script-src 'self' 'wasm-unsafe-eval' and connect-src 'self', as the page's own does\.\n$/);
    await blocked.close();
  } finally {
    await strict.stop();
  }
});

// Phones and windows of every size, as Chromium emulates them: the picture is
// whole, crisp, and the frame the recorder shows (shrunk by vga::downscale
// where the window has fewer pixels than the screen).
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const screens = [
  // A whole factor would leave the picture 213 CSS pixels wide: it fills the width.
  { what: 'a phone upright', device: PHONE, canvas: [640, 480], cssWidth: 390 },
  { what: 'a phone on its side', device: { ...PHONE, viewport: { width: 844, height: 390 } }, canvas: [640, 480],
    cssHeight: 390 },
  { what: 'a small window', device: { viewport: { width: 500, height: 400 } }, canvas: [500, 375], cssWidth: 500 },
  { what: 'a window a little larger than the screen', device: { viewport: { width: 800, height: 500 } },
    canvas: [640, 480], factor: 1 },
  { what: 'a TV', device: { viewport: { width: 1920, height: 1080 } }, canvas: [640, 480], factor: 2 },
  // The farewell's text takes nothing of the page while it runs.
  { what: 'a window just tall enough for twice the screen', device: { viewport: { width: 1300, height: 970 } },
    canvas: [640, 480], factor: 2 },
  // 1.5 device pixels per CSS pixel: 1920 x 1080 of them, twice the screen.
  { what: 'a laptop at 150 %', device: { viewport: { width: 1280, height: 720 }, deviceScaleFactor: 1.5 },
    canvas: [640, 480], cssWidth: 1280 / 1.5 },
];

test('the picture is whole and crisp on a phone, in a small window and on a TV', async () => {
  for (const s of screens) {
    const { page, errors, close } = await open({ device: s.device });
    await waitFrames(page, 40);  // the title is up
    const shot = await grab(page);
    assert.deepEqual([shot.width, shot.height], s.canvas, `${s.what}: the canvas's own size`);
    assertShownFrame(shot, SEED, env.scratch);
    const b = await assertWhole(page);
    if (s.cssWidth !== undefined) assert.ok(Math.abs(b.width - s.cssWidth) < 0.5, `${s.what}: ${b.width} wide`);
    if (s.cssHeight !== undefined) assert.ok(Math.abs(b.height - s.cssHeight) < 0.5, `${s.what}: ${b.height} high`);
    if (s.factor !== undefined) await assertScaled(page, s.factor);
    await assertCrisp(page, shot, s.what);
    assert.equal((await state(page)).wakeLock, 'held', `${s.what}: the screen is kept on`);
    assert.deepEqual(errors, [], s.what);
    await close();
  }
});

test('nothing on the page moves once painted: no layout shift on a phone or a desktop', async () => {
  for (const [what, device] of [['a phone', PHONE], ['a desktop', { viewport: { width: 1400, height: 1100 } }]]) {
    const { page, errors, close } = await open({ device, slowScripts: 400 });
    await page.evaluate(() => {
      window.testShifts = [];
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          window.testShifts.push({ value: entry.value, sources: entry.sources.map((s) => s.node?.id ?? '?') });
        }
      }).observe({ type: 'layout-shift', buffered: true });
    });
    await waitFrames(page, 60);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
    const shifts = await page.evaluate(() => window.testShifts);
    assert.deepEqual(shifts, [], `${what}: the layout shifts`);
    // The observer works here: a shift made on purpose is seen.
    await page.evaluate(() => { document.getElementById('screen').style.top = '3px'; });
    await waitFor(page, () => window.testShifts.length > 0, null, 'the shift made on purpose');
    assert.deepEqual(errors, [], what);
    await close();
  }
});

test('the canvas follows the window as it is resized and the phone as it turns', async () => {
  const { page, errors, close } = await open({ device: { viewport: { width: 1920, height: 1080 } } });
  await waitFrames(page, 40);  // the title is up
  const steps = [
    { viewport: { width: 1920, height: 1080 }, canvas: 640, factor: 2 },
    { viewport: { width: 500, height: 400 }, canvas: 500 },
    { viewport: { width: 300, height: 600 }, canvas: 300 },
    { viewport: { width: 900, height: 700 }, canvas: 640, factor: 1 },
    { viewport: { width: 1920, height: 1080 }, canvas: 640, factor: 2 },
  ];
  for (const step of steps) {
    await page.setViewportSize(step.viewport);
    await waitFor(page, (w) => window.lumivex.picture[0] === w, step.canvas, `a ${step.canvas} canvas`);
    const now = (await state(page)).framesDone;
    await waitFrames(page, now + 2);
    assertShownFrame(await grab(page), SEED, env.scratch);
    await assertWhole(page);
    if (step.factor !== undefined) await assertScaled(page, step.factor);
  }
  // Zooming, or moving to a screen of other device pixels.
  const cdp = await page.context().newCDPSession(page);
  for (const [ratio, canvas, cssWidth] of [[2, 640, 400], [1, 400, 400]]) {
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 400, height: 300, deviceScaleFactor: ratio, mobile: false });
    await waitFor(page, (w) => window.lumivex.picture[0] === w, canvas, `a ${canvas} canvas at ${ratio}`);
    const now = (await state(page)).framesDone;
    await waitFrames(page, now + 2);
    assertShownFrame(await grab(page), SEED, env.scratch);
    const b = await assertWhole(page);
    assert.ok(Math.abs(b.width - cssWidth) < 0.5, `${b.width} CSS pixels wide at ${ratio}`);
  }
  assert.deepEqual(errors, []);
  await close();

  const phone = await open({ device: PHONE });
  for (const viewport of [{ width: 844, height: 390 }, { width: 390, height: 844 }]) {
    await phone.page.setViewportSize(viewport);
    const filled = viewport.width < viewport.height ? 'width' : 'height';
    await waitFor(phone.page, ([side, size]) => Math.abs(document.getElementById('screen')
                                                           .getBoundingClientRect()[side] - size) < 0.5,
                  [filled, viewport[filled]], `the picture filling the ${filled}`);
    await assertWhole(phone.page);
  }
  assert.deepEqual(phone.errors, []);
  await phone.close();
});

test('a tap, a click or a pen ends it as a key does; moving the mouse does not', async () => {
  const expected = record(['--seed', String(SEED), '--frames', '0']).stdout;
  const ways = [
    { what: 'a tap', device: PHONE, end: (page) => page.touchscreen.tap(200, 400), pointer: 'touch' },
    { what: 'a click', end: (page) => page.mouse.click(700, 550), pointer: 'mouse' },
    {
      what: 'a pen',
      pointer: 'pen',
      end: async (page) => {
        const cdp = await page.context().newCDPSession(page);
        for (const type of ['mousePressed', 'mouseReleased']) {
          await cdp.send('Input.dispatchMouseEvent', { type, x: 700, y: 550, button: 'left', clickCount: 1, pointerType: 'pen' });
        }
      },
    },
  ];
  for (const way of ways) {
    const { page, errors, close } = await open({ device: way.device });
    await page.evaluate(() => {
      window.testPointers = [];
      window.addEventListener('pointerdown', (event) => window.testPointers.push(event.pointerType), true);
    });
    await waitFrames(page, 10);
    if (way.pointer === 'mouse') {
      // The mouse moving over the picture: the control to go full screen shows, the run goes on.
      for (let i = 0; i < 20; ++i) await page.mouse.move(100 + 30 * i, 100 + 20 * i);
      const now = (await state(page)).framesDone;
      await waitFrames(page, now + 10);
      assert.equal((await state(page)).state, 'running', 'moving the mouse does not end it');
      assert.ok(await page.locator('#fullscreen').isVisible(), 'the full-screen control shows');
    }
    await way.end(page);
    await waitState(page, 'ended');
    assert.deepEqual(await page.evaluate(() => window.testPointers), [way.pointer], way.what);
    const ended = await state(page);
    assert.equal(ended.exitStatus, 0, way.what);
    assert.equal(await outputText(page), expected, `${way.what}: the farewell`);
    assert.ok(await page.locator('#again').isVisible(), `${way.what}: the control to run again`);
    assert.equal(ended.wakeLock, 'released', `${way.what}: the screen may dim again`);
    assert.deepEqual(errors, [], way.what);
    await close();
  }
});

test('run again starts a new run: the same ?seed=, or a new seed from the clock', async () => {
  const seeded = await open();
  await waitFrames(seeded.page, 20);
  await seeded.page.keyboard.press('Enter');
  await waitState(seeded.page, 'ended');
  // Lifting a tap that ended the run where the control now is does not run it again.
  await seeded.page.mouse.move(10, 10);
  await seeded.page.mouse.up();
  await seeded.page.click('#again');
  await waitState(seeded.page, 'running');
  await waitFrames(seeded.page, 30);
  const again = await grab(seeded.page);
  await assertRecorderFrame(seeded.page, again, SEED, env.scratch);
  assert.equal((await state(seeded.page)).runs, 2);
  assert.equal((await state(seeded.page)).wakeLock, 'held');
  assert.ok(await seeded.page.locator('#ending').isHidden(), 'the farewell is gone while it runs');
  await seeded.page.keyboard.press('q');
  await waitState(seeded.page, 'ended');
  // From the keyboard: the control has the focus, Enter presses it.
  await seeded.page.keyboard.press('Enter');
  await waitState(seeded.page, 'running');
  assert.equal((await state(seeded.page)).runs, 3);
  // Space held down ends the run; letting it go, or its repeats, do not run it again.
  await waitFrames(seeded.page, 5);
  await seeded.page.keyboard.down(' ');
  await waitState(seeded.page, 'ended');
  await seeded.page.keyboard.down(' ');  // a repeat
  await seeded.page.keyboard.up(' ');
  const after = (await state(seeded.page)).framesDone;
  await seeded.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
  assert.deepEqual([(await state(seeded.page)).state, (await state(seeded.page)).runs], ['ended', 3]);
  assert.equal((await state(seeded.page)).framesDone, after);
  assert.equal(await seeded.page.evaluate(() => document.activeElement.id), 'again');
  assert.deepEqual(seeded.errors, []);
  await seeded.close();

  const clocked = await open({ seed: null, clockSecond: 65536 + 99 });
  await waitFrames(clocked.page, 5);
  await assertRecorderFrame(clocked.page, await grab(clocked.page), 99, env.scratch);
  await clocked.page.keyboard.press('x');
  await waitState(clocked.page, 'ended');
  await clocked.page.evaluate(() => { Date.now = () => 321000; });
  await clocked.page.click('#again');
  await waitFrames(clocked.page, 5);
  await assertRecorderFrame(clocked.page, await grab(clocked.page), 321, env.scratch);
  assert.deepEqual(clocked.errors, []);
  await clocked.close();
});

test('the farewell and its controls scale with the picture: a phone, a laptop, a 4K TV', async () => {
  const sizes = [
    { what: 'a phone', device: PHONE },
    { what: 'a laptop', device: { viewport: { width: 1440, height: 900 } } },
    { what: 'a 4K TV', device: { viewport: { width: 3840, height: 2160 } } },
  ];
  const seen = [];
  for (const s of sizes) {
    const { page, errors, close } = await open({ device: s.device });
    await waitFrames(page, 5);
    await page.keyboard.press('x');
    await waitState(page, 'ended');
    const m = await page.evaluate(() => {
      const rect = (id) => document.getElementById(id).getBoundingClientRect();
      const output = document.getElementById('output');
      // The longest line as drawn: a range over each line's text.
      let line = 0;
      let start = 0;
      const text = output.firstChild;
      for (const part of output.textContent.split('\n')) {
        const range = document.createRange();
        range.setStart(text, start);
        range.setEnd(text, start + part.length);
        line = Math.max(line, ...[...range.getClientRects()].map((r) => r.width));
        start += part.length + 1;
      }
      const ending = document.getElementById('ending');
      return {
        view: [innerWidth, innerHeight],
        font: parseFloat(getComputedStyle(output).fontSize),
        line,
        again: rect('again'),
        full: rect('again-full'),
        fits: ending.scrollHeight <= ending.clientHeight && ending.scrollWidth <= ending.clientWidth,
      };
    });
    // The picture the farewell replaces: the largest 4:3 of the page.
    const picture = Math.min(m.view[0], (m.view[1] * 4) / 3);
    seen.push({ what: s.what, text: m.line / picture, button: m.again.height / picture, ...m });
    assert.ok(m.fits, `${s.what}: the farewell fits the page`);
    assert.ok(m.font >= 12, `${s.what}: ${m.font} px text`);
    assert.ok(m.again.height >= 44 && m.full.height >= 44, `${s.what}: controls large enough to tap`);
    assert.ok(await page.locator('#again-full').isVisible(), `${s.what}: run again in full screen`);
    assert.deepEqual(errors, [], s.what);
    await close();
  }
  // On the laptop and the TV, the same share of the picture; on the phone
  // upright the text wraps at its smallest readable size.
  const [, laptop, tv] = seen;
  for (const key of ['text', 'button']) {
    assert.ok(Math.abs(tv[key] / laptop[key] - 1) < 0.15, `${key}: ${laptop[key].toFixed(3)} of the picture on a laptop, `
              + `${tv[key].toFixed(3)} on a TV`);
  }
  assert.ok(tv.text > 0.6 && tv.text < 0.95, `the text's longest line is ${tv.text.toFixed(2)} of the TV's picture`);
  assert.ok(tv.font >= 50 && tv.again.height >= 100, `on a TV: ${tv.font} px text, a ${tv.again.height} px control`);
  assert.ok(seen[0].line <= PHONE.viewport.width, 'on a phone the text wraps within the screen');
});

test('on a phone the farewell runs it again in full screen', async () => {
  const { page, errors, close } = await open({ device: PHONE });
  await waitFrames(page, 10);
  await page.touchscreen.tap(200, 400);
  await waitState(page, 'ended');
  const b = await page.locator('#again-full').boundingBox();
  await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
  await waitFor(page, () => document.fullscreenElement !== null, null, 'full screen');
  await waitState(page, 'running');
  await waitFrames(page, 10);
  assert.equal((await state(page)).runs, 2);
  assertShownFrame(await grab(page), SEED, env.scratch);
  // Full screen already: the farewell offers only to run it again.
  await page.touchscreen.tap(200, 400);
  await waitState(page, 'ended');
  assert.ok(await page.locator('#again').isVisible());
  assert.ok(await page.locator('#again-full').isHidden(), 'no full-screen control once full screen');
  assert.deepEqual(errors, []);
  await close();
});

test('the full-screen control puts the page full screen without ending the run', async () => {
  const { page, errors, close } = await open();
  await waitFrames(page, 5);
  await page.click('#fullscreen');
  await waitFor(page, () => document.fullscreenElement !== null, null, 'full screen');
  const now = (await state(page)).framesDone;
  await waitFrames(page, now + 10);
  assert.equal((await state(page)).state, 'running');
  assert.ok(await page.locator('#fullscreen').isHidden(), 'no control once full screen');
  await page.keyboard.press('Space');  // not taken by the control, which has let go of the focus
  await waitState(page, 'ended');
  assert.equal((await state(page)).runs, 1);
  assert.deepEqual(errors, []);
  await close();
});

test('the wake lock is taken again when the page shows again; without one, or refused, it runs the same', async () => {
  const { page, errors, close } = await open({ wakeLock: 'fake' });
  await waitFrames(page, 5);
  await waitFor(page, () => window.lumivex.wakeLock === 'held');
  const hideAndShow = async (visibility) => {
    await page.evaluate((v) => {
      window.testVisibility = v;
      if (v === 'hidden') window.testLocks.forEach((lock) => lock.release());  // as browsers do
      document.dispatchEvent(new Event('visibilitychange'));
    }, visibility);
  };
  await hideAndShow('hidden');
  assert.equal((await state(page)).wakeLock, 'released');
  await hideAndShow('visible');
  await waitFor(page, () => window.lumivex.wakeLock === 'held', null, 'the lock taken again');
  assert.deepEqual(await page.evaluate(() => window.testLocks.map((lock) => [lock.type, lock.released])),
                   [['screen', true], ['screen', false]]);
  await page.keyboard.press('x');
  await waitState(page, 'ended');
  assert.equal(await page.evaluate(() => window.testLocks[1].released), true, 'let go at the end');
  // Shown again after the end: no lock is taken.
  await hideAndShow('hidden');
  await hideAndShow('visible');
  assert.equal(await page.evaluate(() => window.testLocks.length), 2);
  assert.deepEqual(errors, []);
  await close();

  for (const wakeLock of ['none', 'refused']) {
    const other = await open({ wakeLock });
    await waitFrames(other.page, 20);
    assertShownFrame(await grab(other.page), SEED, env.scratch);
    assert.equal((await state(other.page)).wakeLock, wakeLock === 'none' ? 'unavailable' : 'refused');
    await other.page.keyboard.press('x');
    await waitState(other.page, 'ended');
    assert.equal((await state(other.page)).exitStatus, 0);
    assert.deepEqual(other.errors, [], wakeLock);
    await other.close();
  }
});

test('a seed is read from ?seed= or #seed=; any other seed is one sentence, never another run', async () => {
  const cases = [
    { address: '?seed=7', seed: 7 },
    { address: '#seed=7', seed: 7 },
    { address: '?other=1&seed=65535', seed: 65535 },
    { address: '?seed=65536' },
    { address: '?seed=1&seed=2' },
    { address: '?seed=2&seed=abc' },
    { address: '?Seed=7' },
    { address: '?SEED=7' },
    { address: '#seed=x7' },
    { address: '?seed=1#seed=1' },
    { address: '?seed=' },
    { address: '?seed=-1' },
    // Names routers and hash-bang addresses give a seed.
    { address: '#/seed=7' },
    { address: '#!seed=7' },
    { address: '?app.seed=7' },
    // Quoted on one line, and only the beginning of a long one.
    { address: '?seed=7%0A', quoted: '?seed=7%0A' },
    { address: '?seed=7%E2%80%A8%0D', quoted: '?seed=7%E2%80%A8%0D' },
    // (in the fragment, which the server never sees: it refuses so long a request)
    { address: `#seed=${'9'.repeat(100000)}`, quoted: `#seed=${'9'.repeat(34)}…` },
  ];
  for (const c of cases) {
    const { page, errors, close } = await open({ url: `${env.url}${c.address}` });
    const what = c.address.slice(0, 50);
    if (c.seed !== undefined) {
      await waitFrames(page, 5);
      await assertRecorderFrame(page, await grab(page), c.seed, env.scratch);
    } else {
      await waitState(page, 'failed');
      const output = await outputText(page);
      const given = c.quoted ?? decodeURIComponent(c.address);
      assert.equal(output, 'Lumivex: the seed must be a whole number from 0 to 65535, given once as ?seed=S or #seed=S, '
                           + `not '${given}'.\n`, what);
      assert.equal((await state(page)).framesDone, 0);
      assert.ok(await page.locator('#again').isHidden(), `${what}: nothing to run again`);
    }
    assert.deepEqual(errors, [], what);
    await close();
  }
});

test('once visited it runs without a network; a new version replaces the old cache', async () => {
  const dir = path.join(env.scratch, 'offline');
  cpSync(WEB_DIR, dir, { recursive: true });
  const first = await serve(dir);
  // A profile of its own, as a visitor's browser has: Chromium installs no
  // app from a private window, which Playwright's other contexts are.
  const context = await chromium.launchPersistentContext(path.join(env.scratch, 'profile'), {
    executablePath: process.env.LUMIVEX_BROWSER, timeout: WAIT_MS,
  });
  try {
    await visitAndGoOffline(context, dir, first);
  } finally {
    await context.close();
  }
});

async function visitAndGoOffline(context, dir, first) {
  const { page, errors } = await watched(context);
  await page.goto(`${first.url}?seed=${SEED}`);
  await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 'the service worker');
  const version = (text) => /const CACHE = '([^']+)'/.exec(text)[1];
  const cacheName = version(readFileSync(path.join(dir, 'sw.js'), 'latin1'));
  await waitFor(page, (name) => caches.keys().then((keys) => keys.join() === name), cacheName, 'the cache');
  const cdp = await context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'Chromium can install it as an app');
  await first.stop();

  // No server: the page, its script, the module and the manifest come from the cache.
  await page.reload();
  await waitFrames(page, 10);
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the service worker served it');
  await assertRecorderFrame(page, await grab(page), SEED, env.scratch);
  const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
  assert.equal(manifest.display, 'fullscreen');
  assert.equal(manifest.background_color, '#000000');
  for (const icon of manifest.icons) {
    const size = await page.evaluate((src) => fetch(src).then((r) => r.blob()).then(createImageBitmap)
      .then((bitmap) => `${bitmap.width}x${bitmap.height}`), icon.src);
    assert.equal(size, icon.sizes, icon.src);
  }
  assert.ok(manifest.icons.length >= 2, 'icons to install it with');
  // An id that stays the app's own, whatever start_url becomes.
  assert.equal(manifest.id, './');
  const { appId } = await cdp.send('Page.getAppId');
  assert.equal(appId, new URL('./', first.url).href);
  // Maskable icons: opaque to the edges, the picture within the middle
  // circle of 4/5 of the width that every system's cut keeps.
  const maskable = manifest.icons.filter((icon) => icon.purpose === 'maskable');
  assert.deepEqual(maskable.map((icon) => icon.sizes), ['192x192', '512x512']);
  for (const icon of maskable) {
    const { size, outside, transparent, lit } = await page.evaluate(async (src) => {
      const bitmap = await createImageBitmap(await (await fetch(src)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const { data } = context.getImageData(0, 0, bitmap.width, bitmap.height);
      const counts = { size: bitmap.width, outside: 0, transparent: 0, lit: 0 };
      const middle = bitmap.width / 2;
      for (let i = 0; i < data.length; i += 4) {
        const x = (i / 4) % bitmap.width + 0.5 - middle;
        const y = Math.floor(i / 4 / bitmap.width) + 0.5 - middle;
        if (data[i + 3] !== 255) counts.transparent += 1;
        if (data[i] + data[i + 1] + data[i + 2] === 0) continue;
        counts.lit += 1;
        if (Math.hypot(x, y) > 0.4 * bitmap.width) counts.outside += 1;
      }
      return counts;
    }, icon.src);
    assert.equal(`${size}x${size}`, icon.sizes, icon.src);
    assert.deepEqual([transparent, outside], [0, 0], `${icon.src}: opaque, nothing outside the safe circle`);
    assert.ok(lit > size * size * 0.05, `${icon.src}: the picture shows (${lit} lit pixels)`);
  }
  assert.match(await page.locator('meta[name="description"]').getAttribute('content'), /^Lumivex: a screensaver/);

  // A new version deployed at the same address: a changed page, a service
  // worker naming a new cache.
  writeFileSync(path.join(dir, 'index.html'),
                readFileSync(path.join(dir, 'index.html'), 'latin1').replace('<title>Lumivex</title>', '<title>Lumivex 2</title>'));
  writeFileSync(path.join(dir, 'sw.js'),
                readFileSync(path.join(dir, 'sw.js'), 'latin1').replace(cacheName, `${cacheName}-next`));
  // Newer than the first visit's copies by the server's one-second clock.
  const later = new Date(Date.now() + 5000);
  for (const file of ['index.html', 'sw.js']) utimesSync(path.join(dir, file), later, later);
  const second = await serve(dir, first.port);
  await page.reload();
  await waitFor(page, (name) => caches.keys().then((keys) => keys.join() === name), `${cacheName}-next`,
                'the new cache alone');
  await second.stop();
  await page.reload();
  assert.equal(await page.title(), 'Lumivex 2');
  await waitFrames(page, 5);
  // The browser itself logs the fetches that fail while the server is away.
  assert.deepEqual(errors.filter((e) => !/^Failed to load resource|ERR_CONNECTION_REFUSED/.test(e)), []);
}
