// The web page in Debian's chromium: it runs the animation paced to 60 frames
// a second, shows the same pixels as the headless recorder for the same seed
// (?seed=S, or the clock's low 16 bits), ends on a key with the farewell in
// the page, and says plainly what is wrong when it cannot run.
//
// Needs LUMIVEX_WEB_DIR (the built page) and LUMIVEX_RECORD (lumivex-record).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants, cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

const WEB_DIR = process.env.LUMIVEX_WEB_DIR;
const RECORD = process.env.LUMIVEX_RECORD;
const WAIT_MS = 20000;  // bound of every single wait
const WIDTH = 640;
const HEIGHT = 480;
const SEED = 4660;
const BLACK = 0xff000000;  // opaque black, as RGBA bytes read little-endian
const FAREWELL_HEAD = 'Thank you for using Lumivex.  I hope you enjoyed this program!\n\n';

function onPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {
        // not here
      }
    }
  }
  throw new Error(`none of ${names.join(', ')} is on the PATH`);
}

// python3 -m http.server on a port the system picks, as the README serves it.
function serve(dir) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not start')), WAIT_MS);
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /port (\d+)/.exec(text);
      if (match) {
        clearTimeout(timer);
        resolve({ server, url: `http://127.0.0.1:${match[1]}/` });
      }
    });
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

// What lumivex-record prints and shows for a run of the given clock.
function record(args) {
  try {
    return { status: 0, stdout: execFileSync(RECORD, args, { encoding: 'latin1' }) };
  } catch (error) {
    if (error.status === undefined) throw error;
    return { status: error.status, stdout: error.stdout };
  }
}

let browser;
let site;
let scratch;

before(async () => {
  assert.ok(WEB_DIR && RECORD, 'LUMIVEX_WEB_DIR and LUMIVEX_RECORD must be set');
  scratch = mkdtempSync(path.join(tmpdir(), 'lumivex-web-'));
  site = await serve(WEB_DIR);
  browser = await chromium.launch({ executablePath: onPath(['chromium', 'chromium-browser']), timeout: WAIT_MS });
});

after(async () => {
  if (browser) await browser.close();
  if (site) site.server.kill();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Opens the page and collects console errors. seed: asked for in the
// address (?seed=S; null for none). clockSecond: Date.now fixed at that
// second. fastScreen: animation frames come every 4 ms, as on a 250 Hz
// screen. noCanvas: no 2D context. url: another address.
async function open({ seed = SEED, clockSecond = null, fastScreen = false, noCanvas = false, url = null } = {}) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1100 } });
  page.setDefaultTimeout(WAIT_MS);
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.addInitScript(({ ms, fastScreen, noCanvas }) => {
    if (ms !== null) Date.now = () => ms;
    if (fastScreen) window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 4);
    if (noCanvas) HTMLCanvasElement.prototype.getContext = () => null;
  }, { ms: clockSecond === null ? null : clockSecond * 1000, fastScreen, noCanvas });
  await page.goto(url ?? (seed === null ? site.url : `${site.url}?seed=${seed}`));
  return { page, errors };
}

// The canvas holds exactly the recorder's screen after as many frames.
async function assertRecorderFrame(page, shot, seed) {
  const png = path.join(scratch, 'frame.png');
  assert.equal(record(['--seed', String(seed), '--frames', String(shot.frames), '--png', png]).status, 0);
  const recorded = await decodePng(page, readFileSync(png));
  assert.deepEqual([recorded.width, recorded.height], [WIDTH, HEIGHT]);
  const difference = firstDifference(shot.rgba, recorded.rgba);
  assert.equal(difference, null, `frame ${shot.frames} differs from the recorder's at ${difference}`);
}

const waitFrames = (page, frames) =>
  page.waitForFunction((n) => window.lumivex.framesDone >= n, frames, { timeout: WAIT_MS });

// The canvas's pixels and the number of frames they show, read at one moment.
async function grab(page) {
  const { frames, base64 } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { frames: window.lumivex.framesDone, base64: btoa(binary) };
  });
  return { frames, rgba: new Uint32Array(new Uint8Array(Buffer.from(base64, 'base64')).buffer) };
}

// A PNG decoded by the browser into RGBA, without colour conversion.
async function decodePng(page, bytes) {
  const { width, height, base64 } = await page.evaluate(async (png) => {
    const data = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([data], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let binary = '';
    for (let i = 0; i < rgba.length; i += 0x8000) binary += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
    return { width: bitmap.width, height: bitmap.height, base64: btoa(binary) };
  }, Buffer.from(bytes).toString('base64'));
  return { width, height, rgba: new Uint32Array(new Uint8Array(Buffer.from(base64, 'base64')).buffer) };
}

// The canvas is factor times 640 x 480 on the page, each of its pixels a
// uniform factor x factor block (no smoothing), with black around it.
async function assertScaled(page, factor) {
  const box = await page.locator('#screen').boundingBox();
  assert.deepEqual([box.width, box.height], [WIDTH * factor, HEIGHT * factor]);
  assert.ok(box.x >= 8, 'room beside the canvas');
  // Around the title: 160 x 80 pixels from (240, 160), and 8 page pixels to the left of the canvas.
  const margin = 8;
  const clip = { x: box.x - margin, y: box.y + 160 * factor, width: margin + 160 * factor, height: 80 * factor };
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

function firstDifference(a, b) {
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) return `(${i % WIDTH}, ${Math.floor(i / WIDTH)}) ${a[i].toString(16)} != ${b[i].toString(16)}`;
  }
  return null;
}

test('runs the animation as the recorder does, paced, until a key ends it', async () => {
  const { page, errors } = await open();
  await waitFrames(page, 80);

  const shot = await grab(page);
  assertMirrored(shot.rgba);
  assert.ok(colorsOf(shot.rgba) >= 4, `several colours (${colorsOf(shot.rgba)} with black)`);

  // ?seed=S runs what lumivex-record --seed S replays, title included.
  await assertRecorderFrame(page, shot, SEED);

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
  await page.waitForFunction(() => window.lumivex.state === 'ended', null, { timeout: WAIT_MS });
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
  await page.close();
});

test('seeded by the clock, on a fast screen it runs 60 frames a second at most; an extended key ends it', async () => {
  // Without ?seed= the clock's low 16 bits seed the run.
  const { page, errors } = await open({ seed: null, clockSecond: 3 * 65536 + 7, fastScreen: true });
  await waitFrames(page, 5);
  await assertRecorderFrame(page, await grab(page), 7);
  await page.setViewportSize({ width: 900, height: 700 });
  await page.waitForFunction(() => document.getElementById('screen').clientWidth === 640, null, { timeout: WAIT_MS });
  await assertScaled(page, 1);
  const clock = () => page.evaluate(() => ({ ms: performance.now(), frames: window.lumivex.framesDone }));
  const start = await clock();
  await page.waitForFunction((t) => performance.now() - t >= 1000, start.ms, { timeout: WAIT_MS });
  const end = await clock();
  const rate = ((end.frames - start.frames) * 1000) / (end.ms - start.ms);
  assert.ok(rate <= 61, `${rate.toFixed(1)} frames a second`);
  assert.ok(rate >= 10, `the animation runs (${rate.toFixed(1)} frames a second)`);
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => window.lumivex.state === 'ended', null, { timeout: WAIT_MS });
  const output = await page.evaluate(() => document.getElementById('output').textContent);
  assert.ok(output.startsWith(FAREWELL_HEAD), JSON.stringify(output));
  assert.equal(await page.evaluate(() => window.lumivex.exitStatus), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('without a 2D canvas the one message appears and nothing runs', async () => {
  const { page, errors } = await open({ seed: null, noCanvas: true });
  await page.waitForFunction(() => window.lumivex.state === 'ended', null, { timeout: WAIT_MS });
  const ended = await page.evaluate(() => ({ ...window.lumivex, output: document.getElementById('output').textContent }));
  const expected = record(['--no-display']);
  assert.equal(expected.status, 1);
  assert.equal(ended.exitStatus, 1);
  assert.equal(ended.output, expected.stdout);
  assert.equal(ended.framesDone, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

// A copy of the page whose lumivex.wasm is missing or not a module, served
// on a port of its own.
async function brokenSite(kind) {
  const dir = path.join(scratch, kind);
  cpSync(WEB_DIR, dir, { recursive: true });
  if (kind === 'missing') rmSync(path.join(dir, 'lumivex.wasm'));
  if (kind === 'garbage') writeFileSync(path.join(dir, 'lumivex.wasm'), 'not a module');
  return serve(dir);
}

test('when it cannot run, the page says why in one sentence and throws nothing', async () => {
  const missing = await brokenSite('missing');
  const garbage = await brokenSite('garbage');
  const cases = [
    { what: 'opened as a file', url: `file://${path.join(WEB_DIR, 'index.html')}`, says: /must be served over HTTP.*scripts\/serve-web\.sh/ },
    { what: 'no module', url: missing.url, says: /lumivex\.wasm could not be loaded \(HTTP 404/ },
    { what: 'a broken module', url: garbage.url, says: /lumivex\.wasm is not a module this page can run/ },
    { what: 'a bad seed', url: `${site.url}?seed=65536`, says: /seed must be a whole number from 0 to 65535, not '65536'/ },
  ];
  try {
    for (const c of cases) {
      const { page, errors } = await open({ url: c.url });
      await page.waitForFunction(() => window.lumivex.state === 'failed', null, { timeout: WAIT_MS });
      const output = await page.evaluate(() => document.getElementById('output').textContent);
      assert.match(output, c.says, c.what);
      assert.equal(output.trim().split('\n').length, 1, `${c.what}: one line (${JSON.stringify(output)})`);
      // The browser itself logs a failed fetch; nothing else may be an error.
      assert.deepEqual(errors.filter((e) => !/^Failed to load resource/.test(e)), [], c.what);
      await page.close();
    }
  } finally {
    missing.server.kill();
    garbage.server.kill();
  }
});
