// What the web page's tests share in either browser: serving the built page,
// the recorder's and find_frame's pictures of a run, reading the canvas, and
// bounded waits. Everything here talks to a page through page.evaluate with
// one argument only, which playwright-core and puppeteer-core both offer.
//
// Needs LUMIVEX_WEB_DIR (the built page), LUMIVEX_RECORD (lumivex-record),
// LUMIVEX_FIND_FRAME (find_frame) and LUMIVEX_BROWSER (the browser to run).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

export const WEB_DIR = process.env.LUMIVEX_WEB_DIR;
export const RECORD = process.env.LUMIVEX_RECORD;
export const FIND_FRAME = process.env.LUMIVEX_FIND_FRAME;
export const WAIT_MS = 20000;  // bound of every single wait
export const SEED = 4660;      // the seed most tests ask for
export const WIDTH = 640;
export const HEIGHT = 480;
export const BLACK = 0xff000000;  // opaque black, as RGBA bytes read little-endian
export const FAREWELL_HEAD = 'Thank you for using Lumivex.  I hope you enjoyed this program!\n\n';

export function onPath(names) {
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

// For a test file: before its tests, a scratch folder of its own, the built
// page served, and the browser that launch(executable) starts; all gone
// after them. Returns { browser, url, scratch } as they are then.
export function withBrowser(launch) {
  const env = {};
  before(async () => {
    assert.ok(WEB_DIR && RECORD && FIND_FRAME && process.env.LUMIVEX_BROWSER,
              'LUMIVEX_WEB_DIR, LUMIVEX_RECORD, LUMIVEX_FIND_FRAME and LUMIVEX_BROWSER must be set');
    env.scratch = mkdtempSync(path.join(tmpdir(), 'lumivex-web-'));
    env.url = (await serve(WEB_DIR)).url;
    env.browser = await launch(process.env.LUMIVEX_BROWSER);
  });
  after(async () => {
    if (env.browser) await env.browser.close();
    await Promise.all([...running].map((stop) => stop()));
    if (env.scratch) rmSync(env.scratch, { recursive: true, force: true });
  });
  return env;
}

// The servers running, each with the function that stops it: whatever a
// failing test leaves running is stopped after the file's tests.
const running = new Set();

// The page's server (platform/web/serve.py, copied beside this file), as
// scripts/serve-web.sh runs it, with its headers, on a port the system picks
// (or the one given); policy: another Content-Security-Policy to send.
// stop() ends it and resolves once it has ended.
export function serve(dir, port = 0, { policy = null } = {}) {
  const server = spawn('python3', [fileURLToPath(new URL('serve.py', import.meta.url)), dir, '--port', String(port),
                                   '--bind', '127.0.0.1', ...(policy === null ? [] : ['--policy', policy])],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
  const ended = new Promise((resolve) => server.on('exit', resolve));
  const stop = () => {
    running.delete(stop);
    server.kill();
    return ended;
  };
  running.add(stop);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the server did not start')), WAIT_MS);
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /port (\d+)/.exec(text);
      if (match) {
        clearTimeout(timer);
        resolve({
          port: Number(match[1]),
          url: `http://127.0.0.1:${match[1]}/`,
          stop,
        });
      }
    });
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
}

// What lumivex-record prints for a run, and its exit status.
export function record(args) {
  try {
    return { status: 0, stdout: execFileSync(RECORD, args, { encoding: 'latin1' }) };
  } catch (error) {
    if (error.status === undefined) throw error;
    return { status: error.status, stdout: error.stdout };
  }
}

// Polls fn(arg) in the page until it returns something true; fails after
// WAIT_MS with what.
export async function waitFor(page, fn, arg, what = String(fn)) {
  const end = Date.now() + WAIT_MS;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

export const state = (page) => page.evaluate(() => ({ ...window.lumivex }));
export const waitFrames = (page, frames) =>
  waitFor(page, (n) => window.lumivex.framesDone >= n, frames, `${frames} frames`);
export const waitState = (page, wanted) =>
  waitFor(page, (s) => window.lumivex.state === s, wanted, `the state '${wanted}'`);
export const outputText = (page) => page.evaluate(() => document.getElementById('output').textContent);

// The picture on the canvas, its size and the number of frames it shows,
// read at one moment. A canvas of a whole factor times the picture's pixels
// (as the page scales it) must hold each picture pixel as a uniform block of
// that factor, which is then read as one pixel.
export async function grab(page) {
  const { frames, width, height, base64, uneven } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const [width, height] = window.lumivex.picture;
    const factor = canvas.width / width;
    if (factor !== Math.floor(factor) || canvas.height !== height * factor) {
      return { uneven: `a ${canvas.width} x ${canvas.height} canvas for a ${width} x ${height} picture` };
    }
    const all = new Uint32Array(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    const picture = new Uint32Array(width * height);
    for (let y = 0; y < canvas.height; ++y) {
      for (let x = 0; x < canvas.width; ++x) {
        const pixel = all[y * canvas.width + x];
        const at = Math.floor(y / factor) * width + Math.floor(x / factor);
        if (x % factor === 0 && y % factor === 0) picture[at] = pixel;
        else if (picture[at] !== pixel) return { uneven: `canvas pixel (${x}, ${y}) differs from its block's` };
      }
    }
    const data = new Uint8Array(picture.buffer);
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { frames: window.lumivex.framesDone, width, height, base64: btoa(binary) };
  });
  assert.equal(uneven, undefined, 'the canvas holds the picture at a whole factor');
  return { frames, width, height, rgba: new Uint32Array(new Uint8Array(Buffer.from(base64, 'base64')).buffer) };
}

// A PNG decoded by the browser into RGBA, without colour conversion.
export async function decodePng(page, bytes) {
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

export function firstDifference(a, b, width = WIDTH) {
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) return `(${i % width}, ${Math.floor(i / width)}) ${a[i].toString(16)} != ${b[i].toString(16)}`;
  }
  return null;
}

// The grabbed canvas is exactly the recorder's screen after as many frames
// of the run seeded seed.
export async function assertRecorderFrame(page, shot, seed, scratch) {
  const png = path.join(scratch, 'frame.png');
  assert.equal(record(['--seed', String(seed), '--frames', String(shot.frames), '--png', png]).status, 0);
  const recorded = await decodePng(page, readFileSync(png));
  assert.deepEqual([shot.width, shot.height], [WIDTH, HEIGHT], 'the canvas has the screen\'s size');
  assert.deepEqual([recorded.width, recorded.height], [WIDTH, HEIGHT]);
  const difference = firstDifference(shot.rgba, recorded.rgba);
  assert.equal(difference, null, `frame ${shot.frames} differs from the recorder's at ${difference}`);
}

// The grabbed canvas, of any size, is what the run seeded seed shows after
// as many frames at that size (find_frame: the recorder's screen, shrunk by
// vga::downscale when smaller).
export function assertShownFrame(shot, seed, scratch) {
  const ppm = path.join(scratch, 'shown.ppm');
  const header = Buffer.from(`P6 ${shot.width} ${shot.height} 255\n`, 'latin1');
  const rgb = Buffer.alloc(shot.width * shot.height * 3);
  shot.rgba.forEach((p, i) => {
    rgb[3 * i] = p & 0xff;
    rgb[3 * i + 1] = (p >> 8) & 0xff;
    rgb[3 * i + 2] = (p >> 16) & 0xff;
  });
  writeFileSync(ppm, Buffer.concat([header, rgb]));
  let found;
  try {
    found = execFileSync(FIND_FRAME, [String(seed), String(shot.frames), ppm], { encoding: 'latin1' }).trim();
  } catch (error) {
    assert.fail(`the ${shot.width} x ${shot.height} canvas is no frame of the run seeded ${seed} `
                + `up to frame ${shot.frames} (find_frame: ${error.status})`);
  }
  assert.equal(Number(found), shot.frames, `the ${shot.width} x ${shot.height} canvas shows frame ${found}`);
}
