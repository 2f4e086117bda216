// The web page in Debian's firefox-esr, driven headless by puppeteer-core
// over WebDriver BiDi: the canvas is the recorder's frame at the same seed,
// whole factor or shrunk by vga::downscale as the window asks; a key, a tap
// or a click ends it with the farewell, moving the mouse does not; the
// screen is kept on while it runs. LUMIVEX_BROWSER is the firefox-esr to run.
import assert from 'node:assert/strict';
import { cpSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import puppeteer from 'puppeteer-core';

import {
  FAREWELL_HEAD, HEIGHT, SEED, WAIT_MS, WEB_DIR, WIDTH, assertRecorderFrame, assertShownFrame, grab, outputText,
  record, serve, state, waitFor, waitFrames, waitState, withBrowser,
} from './support.mjs';

const env = withBrowser((executablePath) => puppeteer.launch({
  browser: 'firefox', headless: true, executablePath, timeout: WAIT_MS,
}));

// Opens the page in a window of the given size, collecting page errors.
async function open(width, height, { hasTouch = false, deviceScaleFactor = 1, url = `${env.url}?seed=${SEED}` } = {}) {
  const context = await env.browser.createBrowserContext();
  const page = await context.newPage();
  page.setDefaultTimeout(WAIT_MS);
  const errors = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.setViewport({ width, height, hasTouch, isMobile: hasTouch, deviceScaleFactor });
  await page.goto(url);
  return { page, errors, close: () => context.close() };
}

const canvasBox = (page) => page.evaluate(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
});

const expectedFarewell = () => record(['--seed', String(SEED), '--frames', '0']).stdout;

test('Firefox: the recorder\'s frames, twice the screen, until a key ends it', async () => {
  const { page, errors, close } = await open(1400, 1100);
  await waitFrames(page, 60);
  await assertRecorderFrame(page, await grab(page), SEED, env.scratch);
  const box = await canvasBox(page);
  assert.deepEqual([box.width, box.height], [2 * WIDTH, 2 * HEIGHT]);
  assert.equal((await state(page)).wakeLock, 'held');
  await page.keyboard.press('x');
  await waitState(page, 'ended');
  const farewell = await outputText(page);
  assert.ok(farewell.startsWith(FAREWELL_HEAD), JSON.stringify(farewell));
  assert.equal(farewell, expectedFarewell());
  assert.equal((await state(page)).wakeLock, 'released');
  assert.deepEqual(errors, []);
  await close();
});

test('Firefox: in a small window the picture is shrunk whole', async () => {
  const { page, errors, close } = await open(500, 400);
  await waitFrames(page, 30);
  const shot = await grab(page);
  assert.deepEqual([shot.width, shot.height], [500, 375]);
  assertShownFrame(shot, SEED, env.scratch);
  const box = await canvasBox(page);
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= 500 && box.y + box.height <= 400, JSON.stringify(box));
  await page.keyboard.press('ArrowUp');
  await waitState(page, 'ended');
  assert.deepEqual(errors, []);
  await close();
});

test('Firefox: a tap on a phone, or a click, ends it; moving the mouse does not', async () => {
  const ways = [
    // A phone upright, 3 device pixels per CSS pixel: the picture fills its width.
    { what: 'a tap', size: [390, 844], hasTouch: true, deviceScaleFactor: 3, fills: 390,
      end: (page) => page.touchscreen.tap(200, 400) },
    { what: 'a click', size: [800, 600], hasTouch: false, end: (page) => page.mouse.click(300, 300) },
  ];
  for (const way of ways) {
    const { page, errors, close } = await open(...way.size, way);
    await waitFrames(page, 10);
    if (way.fills !== undefined) {
      await assertRecorderFrame(page, await grab(page), SEED, env.scratch);
      const box = await canvasBox(page);
      assert.ok(Math.abs(box.width - way.fills) < 0.5 && box.y >= 0 && box.y + box.height <= way.size[1],
                `the picture fills the phone's width: ${JSON.stringify(box)}`);
    }
    if (!way.hasTouch) {
      for (let i = 0; i < 20; ++i) await page.mouse.move(100 + 20 * i, 100 + 10 * i);
      await waitFrames(page, (await state(page)).framesDone + 10);
      assert.equal((await state(page)).state, 'running', 'moving the mouse does not end it');
    }
    await way.end(page);
    await waitState(page, 'ended');
    assert.equal(await outputText(page), expectedFarewell(), way.what);
    assert.equal((await state(page)).exitStatus, 0);
    assert.deepEqual(errors, [], way.what);
    await close();
  }
});

test('Firefox: a policy that allows no WebAssembly is named as what blocked it', async () => {
  const strict = await serve(WEB_DIR, 0, { policy: "default-src 'self'" });
  try {
    const { page, close } = await open(800, 600, { url: `${strict.url}?seed=${SEED}` });
    await waitState(page, 'failed');
    assert.match(await outputText(page), /^Lumivex could not start: a Content-Security-Policy blocked lumivex\.wasm.*'wasm-unsafe-eval'.*\n$/);
    await close();
  } finally {
    await strict.stop();
  }
});

test('Firefox: once visited it runs without a network', async () => {
  const dir = path.join(env.scratch, 'offline');
  cpSync(WEB_DIR, dir, { recursive: true });
  const server = await serve(dir);
  const { page, errors, close } = await open(800, 600, { url: `${server.url}?seed=${SEED}` });
  await waitFor(page, () => navigator.serviceWorker.controller !== null, null, 'the service worker');
  await waitFor(page, () => caches.keys().then((keys) => keys.length === 1 && keys[0].startsWith('lumivex-')), null,
                'the cache');
  await server.stop();
  await page.reload();
  await waitFrames(page, 10);
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the service worker served it');
  await assertRecorderFrame(page, await grab(page), SEED, env.scratch);
  assert.deepEqual(errors, []);
  await close();
});
