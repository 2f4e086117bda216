// lumivex-record's .mp4 and .webm in Debian's chromium, as a user shares
// them: each loads in a <video>, is 1280 x 960 and lasts one second for 60
// frames, its frames are shown at media times 1/60 s apart, and the frames
// the browser draws keep the colours: at least MIN_PSNR dB against the
// recorder's PNG of the same frame, scaled by 2. LUMIVEX_RECORD is the
// recorder, LUMIVEX_BROWSER the chromium to run.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { chromium } from 'playwright-core';

import { WAIT_MS, decodePng, record, serve } from './support.mjs';

const FRAMES = 60;
const CHECKED = [1, 30, 60];  // frames compared with their PNGs
const MIN_PSNR = 40;
const env = {};

before(async () => {
  env.scratch = mkdtempSync(path.join(tmpdir(), 'lumivex-video-'));
  for (const name of ['v.mp4', 'v.webm']) {
    const made = record(['--seed', '7', '--frames', String(FRAMES), '--video', path.join(env.scratch, name)]);
    assert.equal(made.status, 0, `recording ${name}`);
  }
  for (const k of CHECKED) {
    assert.equal(record(['--seed', '7', '--frames', String(k), '--png', path.join(env.scratch, `p${k}.png`)]).status, 0);
  }
  env.site = await serve(env.scratch);
  env.browser = await chromium.launch({ executablePath: process.env.LUMIVEX_BROWSER, timeout: WAIT_MS });
});

after(async () => {
  if (env.browser) await env.browser.close();
  if (env.site) await env.site.stop();
  if (env.scratch) rmSync(env.scratch, { recursive: true, force: true });
});

// PSNR of the RGB of shown (RGBA bytes, 1280 x 960) against the 640 x 480
// picture (RGBA words) scaled by 2.
function psnr(shown, picture) {
  let squares = 0;
  for (let y = 0; y < 960; ++y) {
    for (let x = 0; x < 1280; ++x) {
      const want = picture[(y >> 1) * 640 + (x >> 1)];
      const at = (y * 1280 + x) * 4;
      for (let c = 0; c < 3; ++c) {
        const d = shown[at + c] - ((want >> (8 * c)) & 0xff);
        squares += d * d;
      }
    }
  }
  const mse = squares / (1280 * 960 * 3);
  return mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
}

for (const name of ['v.mp4', 'v.webm']) {
  test(`${name} plays in chromium at 60 frames a second with the colours kept`, async () => {
    const page = await env.browser.newPage();
    page.setDefaultTimeout(WAIT_MS);
    await page.goto(env.site.url);
    const loaded = await page.evaluate(async (name) => {
      const video = document.createElement('video');
      video.muted = true;
      // From memory: the test's server takes no byte ranges, without which
      // the browser cannot seek.
      video.src = URL.createObjectURL(await (await fetch(name)).blob());
      document.body.append(video);
      window.video = video;
      const state = await new Promise((resolve) => {
        video.onloadeddata = () => resolve('loaded');
        video.onerror = () => resolve(`error ${video.error && video.error.code}`);
      });
      return { state, width: video.videoWidth, height: video.videoHeight, duration: video.duration };
    }, name);
    assert.equal(loaded.state, 'loaded', `${name} did not load`);
    assert.deepEqual([loaded.width, loaded.height], [1280, 960]);
    assert.ok(Math.abs(loaded.duration - FRAMES / 60) < 0.02, `duration ${loaded.duration} s, not 1`);

    // Played through: every frame shown is at a whole number of sixtieths.
    const times = await page.evaluate(async (wait) => {
      const seen = [];
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, wait);
        const next = (now, frame) => {
          seen.push(frame.mediaTime);
          window.video.requestVideoFrameCallback(next);
        };
        window.video.requestVideoFrameCallback(next);
        window.video.onended = () => { clearTimeout(timer); resolve(); };
        window.video.play();
      });
      return seen;
    }, WAIT_MS);
    assert.ok(times.length >= 2, `only ${times.length} frames were shown`);
    const off = times.filter((t) => Math.abs(t * 60 - Math.round(t * 60)) > 0.06);
    assert.deepEqual(off, [], 'frames shown between sixtieths of a second');

    for (const k of CHECKED) {
      const base64 = await page.evaluate(async (time) => {
        const video = window.video;
        video.pause();
        video.currentTime = time;
        await new Promise((resolve) => { video.onseeked = resolve; });
        const canvas = new OffscreenCanvas(video.videoWidth, video.videoHeight);
        const context = canvas.getContext('2d');
        context.drawImage(video, 0, 0);
        const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
        let binary = '';
        for (let i = 0; i < rgba.length; i += 0x8000) binary += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
        return btoa(binary);
      }, (k - 0.5) / 60);
      const picture = await decodePng(page, readFileSync(path.join(env.scratch, `p${k}.png`)));
      const value = psnr(Buffer.from(base64, 'base64'), picture.rgba);
      assert.ok(value >= MIN_PSNR, `${name} frame ${k}: ${value.toFixed(2)} dB, not ${MIN_PSNR} or more`);
    }
    await page.close();
  });
}
