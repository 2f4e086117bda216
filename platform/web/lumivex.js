// Runs lumivex.wasm in the page: the canvas shows its screen, keystrokes and
// taps, clicks or pen touches go to its keyboard, its standard output goes to
// the text shown when it has ended, with a control to run it again. While it
// runs, the picture has the whole page (placement.js), a control that fades
// out puts the page full screen, and a screen wake lock keeps the screen on
// (wake_lock.js).
//
// The module is built with Binaryen's Asyncify. At the head of every frame
// the main flow calls the import wait_frame, which unwinds the wasm stack
// back to here; at the browser's next animation frame (60 a second at most)
// the stack is rewound and the main flow goes on where it stopped. So the
// frame loop exists once, in the main flow, and the browser never freezes.
'use strict';

(() => {
  // The script running removes the sentence the page shows when it never does.
  document.getElementById('unstarted')?.remove();

  const FRAME_MS = 1000 / 60;
  const STALL_MS = 15000;    // how long the module's download may bring nothing before it is given up
  const FRAME_SLACK_MS = 1;  // rAF timestamps jitter; a 60 Hz screen must not skip frames
  const CONTROL_MS = 3000;   // how long the full-screen control shows after the mouse last moved

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const output = document.getElementById('output');
  const ending = document.getElementById('ending');
  const again = document.getElementById('again');
  const againFull = document.getElementById('again-full');
  const fullscreen = document.getElementById('fullscreen');

  // The run's state, for whoever watches the page: 'loading', 'running',
  // 'ended' (exitStatus set) or 'failed'; framesDone is how many frames the
  // screen on the canvas shows; picture the size of the picture the canvas
  // shows (the screen's, or shrunk; the canvas has a whole factor times its
  // pixels); runs counts the runs begun; wakeLock is
  // 'none' before the first run asks, then 'held', 'released', 'refused'
  // (the browser said no) or 'unavailable' (it has no wake lock).
  const run = { state: 'loading', framesDone: 0, exitStatus: null, runs: 0, wakeLock: 'none', picture: [640, 480] };
  window.lumivex = run;

  // The page's other scripts, by the function each defines: one that did
  // not load (missing on the server, cut off) is said, and nothing runs.
  const SCRIPTS = [['seed.js', 'seedOfAddress'], ['placement.js', 'placePicture'], ['wake_lock.js', 'screenWakeLock']];
  const missing = SCRIPTS.filter(([, name]) => typeof window[name] !== 'function').map(([file]) => file);
  if (missing.length > 0) {
    run.state = 'failed';
    output.textContent = `Lumivex could not start: ${missing.join(' and ')} did not load; reload the page, and if it `
                         + 'stays so, the site lacks the file: put all of the built page\'s files on the server.\n';
    stage.hidden = true;
    ending.hidden = false;
    return;
  }

  let compiled = null;  // the module, compiled once for every run
  let pressedOn = null;  // the control to run again that a press began on
  let exports = null;   // the running instance's exports

  // Key presses not yet taken by the module, as [key, character, modifiers]
  // in the terms of its console key table, whose names it gives us.
  let presses = [];
  let keyIds = null;  // browser key name -> the table's key
  let characterKey = 0;

  function pressOf(event) {
    const chars = [...event.key];
    const modifiers = exports.lumivex_modifiers(event.shiftKey, event.ctrlKey, event.altKey);
    if (chars.length === 1) return [characterKey, chars[0].codePointAt(0), modifiers];
    const key = keyIds.get(event.key);
    return key === undefined ? null : [key, 0, modifiers];
  }

  window.addEventListener('keydown', (event) => {
    if (run.state !== 'running') return;
    const press = pressOf(event);
    if (press === null) return;  // modifiers and keys that type nothing
    presses.push(press);
    if (!event.ctrlKey && !event.altKey && !event.metaKey) event.preventDefault();
  });

  // A tap, a click or a pen touch on the picture is a keystroke, Esc as the
  // Windows screensaver types for a mouse button. Moving the mouse is not:
  // it shows the full-screen control and the pointer for a while.
  stage.addEventListener('pointerdown', (event) => {
    if (run.state !== 'running') return;
    presses.push([keyIds.get('Escape'), 0, 0]);
    event.preventDefault();
  });
  stage.addEventListener('contextmenu', (event) => {
    if (run.state === 'running') event.preventDefault();
  });

  // ---- where the picture goes ----

  // The canvas's place and size for the picture it shows, and the page's
  // device pixels and whole factor; the module is told these when they
  // change, and from its next frame on shrinks the picture where they are
  // fewer than the screen's, or scales it by the factor into the canvas, so
  // that the browser shows the canvas one pixel to one device pixel (scaling
  // a canvas on the page costs its compositor several times as much).
  let placedRatio = 0;  // the device pixels per CSS pixel the canvas was placed for
  function placeCanvas() {
    placedRatio = window.devicePixelRatio || 1;
    const place = placePicture(stage.clientWidth, stage.clientHeight, placedRatio, run.picture[0], run.picture[1]);
    canvas.style.left = `${place.left}px`;
    canvas.style.top = `${place.top}px`;
    canvas.style.width = `${place.width}px`;
    canvas.style.height = `${place.height}px`;
    canvas.classList.add('placed');
    return place;
  }

  function layout() {
    const place = placeCanvas();
    if (exports !== null && run.state === 'running') {
      exports.lumivex_show_within(place.deviceWidth, place.deviceHeight, place.factor);
    }
  }

  // Resizing, turning a phone and going full screen change the stage's size
  // (it fills the window); zooming and moving to another screen change its
  // device pixels, which each frame looks at (not every browser says when
  // they change).
  new ResizeObserver(layout).observe(stage);
  layout();

  // ---- full screen ----

  const canFullscreen = document.fullscreenEnabled === true
                        && typeof document.documentElement.requestFullscreen === 'function';
  let fadeTimer = 0;

  // Shows the full-screen control (where the page can go full screen and is
  // not yet) and the pointer, both fading away after a while.
  function showControls() {
    clearTimeout(fadeTimer);
    stage.classList.remove('idle');
    fullscreen.hidden = !canFullscreen || document.fullscreenElement !== null || run.state !== 'running';
    fullscreen.classList.remove('faded');
    fadeTimer = setTimeout(() => {
      fullscreen.classList.add('faded');
      stage.classList.add('idle');
    }, CONTROL_MS);
  }

  fullscreen.addEventListener('click', () => {
    fullscreen.blur();  // so that Enter or Space goes to the animation, not to the control again
    document.documentElement.requestFullscreen().catch(() => {});  // refused: the page stays as it is
  });
  document.addEventListener('fullscreenchange', showControls);
  window.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'mouse' && run.state === 'running') showControls();
  });

  // ---- staying awake ----

  const wakeLock = screenWakeLock(() => run.state === 'running', (state) => { run.wakeLock = state; });

  // ---- the module ----

  class ProgramExit {
    constructor(status) { this.status = status; }
  }

  let context = null;
  let image = null;
  let resumes = 0;  // rewound resumes: each drew a frame and showed it
  let rewinding = false;
  let unwinding = false;
  let lastFrame = -Infinity;
  const decoder = new TextDecoder('latin1');

  function say(text) { output.textContent += `${text}\n`; }

  const env = {
    open_display() {
      context = canvas.getContext('2d', { alpha: false });
      return context !== null ? 1 : 0;
    },
    close_display() {
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
    },
    wait_frame() {
      if (rewinding) {  // called again while the stack is rewound: the wait is over
        exports.asyncify_stop_rewind();
        rewinding = false;
        return;
      }
      exports.asyncify_start_unwind(exports.lumivex_unwind_data());
      unwinding = true;
    },
    show(pointer, width, height, scale, left, top, right, bottom) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        run.picture = [width / scale, height / scale];
        placeCanvas();
      }
      if (image === null || image.data.buffer !== exports.memory.buffer || image.data.byteOffset !== pointer
          || image.width !== width || image.height !== height) {
        image = new ImageData(new Uint8ClampedArray(exports.memory.buffer, pointer, width * height * 4), width, height);
      }
      context.putImageData(image, 0, 0, left, top, right - left, bottom - top);
    },
    take_key_press(pointer) {
      if (presses.length === 0) return 0;
      new Int32Array(exports.memory.buffer, pointer, 3).set(presses.shift());
      return 1;
    },
    now_seconds() { return Math.floor(Date.now() / 1000); },
    write_output(pointer, length) {
      output.textContent += decoder.decode(new Uint8Array(exports.memory.buffer, pointer, length));
    },
    exit_program(status) { throw new ProgramExit(status); },
  };

  // The text in place of the picture, and the control to run again after
  // the farewell, with the focus, so that Enter or Space runs it again.
  function showEnding(canRunAgain) {
    wakeLock.release();
    clearTimeout(fadeTimer);
    fullscreen.hidden = true;
    stage.classList.remove('idle');
    stage.hidden = true;
    ending.hidden = false;
    again.hidden = !canRunAgain;
    // On a phone a tap ends the run, so this is where touch reaches full screen.
    againFull.hidden = !canRunAgain || !canFullscreen || document.fullscreenElement !== null;
    pressedOn = null;
    if (canRunAgain) again.focus({ preventScroll: true });
  }

  function end(status) {
    run.exitStatus = status;
    run.state = 'ended';
    showEnding(status === 0);
  }

  function fail(text) {
    run.state = 'failed';
    say(text);
    showEnding(false);
  }

  // Runs the main flow until it waits for a frame or ends; afterFrame when
  // it was resumed at the head of a frame.
  function resume(afterFrame) {
    let status;
    try {
      status = exports.lumivex_run();
    } catch (error) {
      if (error instanceof ProgramExit) return end(error.status);
      return fail(`Lumivex stopped: ${error}; reload the page to run it again.`);
    }
    if (!unwinding) return end(status);
    exports.asyncify_stop_unwind();
    unwinding = false;
    // The main flow shows each frame as soon as it has drawn it, then waits:
    // the first run leaves the start-up screen shown, and each rewound
    // resume one frame more.
    if (afterFrame) resumes += 1;
    run.framesDone = resumes;
    requestAnimationFrame(onAnimationFrame);
  }

  function onAnimationFrame(now) {
    if ((window.devicePixelRatio || 1) !== placedRatio) layout();
    if (now - lastFrame < FRAME_MS - FRAME_SLACK_MS) {
      requestAnimationFrame(onAnimationFrame);
      return;
    }
    // Keep to a 60 Hz grid on faster screens; start afresh after a pause.
    lastFrame = now - lastFrame > 2 * FRAME_MS ? now : lastFrame + FRAME_MS;
    exports.asyncify_start_rewind(exports.lumivex_asyncify_data());
    rewinding = true;
    resume(true);
  }

  function keyNames() {
    const memory = new Uint8Array(exports.memory.buffer);
    keyIds = new Map();
    for (let key = 0; key < exports.lumivex_key_count(); key += 1) {
      const pointer = exports.lumivex_key_name(key);
      if (pointer === 0) continue;
      keyIds.set(decoder.decode(memory.subarray(pointer, memory.indexOf(0, pointer))), key);
    }
    characterKey = exports.lumivex_character_key();
  }

  // What the page calls of the module: one without them is from another
  // build (or cut short), and is refused before it runs.
  const EXPORTS = [
    'memory', '__wasm_call_ctors', 'lumivex_run', 'lumivex_show_within', 'lumivex_fix_seed', 'lumivex_key_count',
    'lumivex_key_name', 'lumivex_character_key', 'lumivex_modifiers', 'lumivex_unwind_data', 'lumivex_asyncify_data',
    'asyncify_start_unwind', 'asyncify_stop_unwind', 'asyncify_start_rewind', 'asyncify_stop_rewind',
  ];
  const MISMATCHED = 'lumivex.wasm is not the module this page was built with';
  const AGAIN_ADVICE = 'reload the page, and if it stays so, put the files of one build of the page on the server';

  // What the page's Content-Security-Policy (or the server's) refused, as
  // the browser reports it: a blocked module is said to be the policy's
  // doing, not the file's.
  const refused = [];
  document.addEventListener('securitypolicyviolation', (event) => refused.push(event.effectiveDirective));

  async function blockedByPolicy(error) {
    await new Promise((resolve) => setTimeout(resolve, 0));  // the violation's report is a task of its own
    if (refused.length === 0 && !/Content[- ]Security[- ]Policy|\bCSP\b/i.test(String(error?.message))) return false;
    fail(`Lumivex could not start: a Content-Security-Policy blocked lumivex.wasm`
         + `${refused.length > 0 ? ` (${[...new Set(refused)].join(', ')})` : ''}; the site's policy must allow `
         + "script-src 'self' 'wasm-unsafe-eval' and connect-src 'self', as the page's own does.");
    return true;
  }

  // lumivex.wasm's bytes, or null when they cannot be had (the page then
  // says why). A download that brings nothing for STALL_MS is given up.
  async function download() {
    const stalled = new AbortController();
    let timer = 0;
    const watch = () => {
      clearTimeout(timer);
      timer = setTimeout(() => stalled.abort(), STALL_MS);
    };
    watch();
    try {
      const response = await fetch('lumivex.wasm', { signal: stalled.signal });
      if (!response.ok) {
        fail(`Lumivex could not start: lumivex.wasm could not be loaded (HTTP ${response.status}`
             + `${response.statusText ? ` ${response.statusText}` : ''}).`);
        return null;
      }
      const reader = response.body.getReader();
      const chunks = [];
      let length = 0;
      for (;;) {
        watch();
        const { done, value } = await reader.read();
        if (done) break;
        chunks.push(value);
        length += value.length;
      }
      const bytes = new Uint8Array(length);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      return bytes;
    } catch (error) {
      if (stalled.signal.aborted) {
        fail(`Lumivex could not start: lumivex.wasm stopped downloading (nothing came for ${STALL_MS / 1000} s); `
             + 'check the connection and reload the page.');
      } else if (!await blockedByPolicy(error)) {
        fail(`Lumivex could not start: lumivex.wasm could not be fetched (${error.message}).`);
      }
      return null;
    } finally {
      clearTimeout(timer);
    }
  }

  // The module, fetched and compiled once; null when it cannot be (the
  // page then says why).
  async function compileModule() {
    const bytes = await download();
    if (bytes === null) return null;
    let module;
    try {
      module = await WebAssembly.compile(bytes);
    } catch (error) {
      if (!await blockedByPolicy(error)) {
        fail(`Lumivex could not start: lumivex.wasm is not a module this page can run (${error.message}).`);
      }
      return null;
    }
    const has = new Set(WebAssembly.Module.exports(module).map((e) => e.name));
    const lacking = EXPORTS.filter((name) => !has.has(name));
    if (lacking.length > 0) {
      fail(`Lumivex could not start: ${MISMATCHED} (it has no ${lacking.join(', ')}); ${AGAIN_ADVICE}.`);
      return null;
    }
    return module;
  }

  // A run from the start, in a new instance of the module: the seed the
  // address asks for, or the clock's.
  async function startRun() {
    const asked = seedOfAddress(window.location.search, window.location.hash);
    if (asked.error) return fail(asked.error);
    let instance;
    try {
      instance = await WebAssembly.instantiate(compiled, { env });
    } catch (error) {
      return fail(`Lumivex could not start: ${MISMATCHED} (${error.message}); ${AGAIN_ADVICE}.`);
    }
    exports = instance.exports;
    try {
      exports.__wasm_call_ctors();
      keyNames();
      if (asked.seed !== null) exports.lumivex_fix_seed(asked.seed);
    } catch (error) {
      return fail(`Lumivex could not start: lumivex.wasm stopped as it started (${error}); ${AGAIN_ADVICE}.`);
    }
    presses = [];
    image = null;
    resumes = 0;
    lastFrame = -Infinity;
    output.textContent = '';
    Object.assign(run, { state: 'running', framesDone: 0, exitStatus: null, runs: run.runs + 1 });
    ending.hidden = true;
    stage.hidden = false;
    layout();
    showControls();
    wakeLock.hold();
    resume(false);
  }

  // Whatever else goes wrong while it starts or runs ends in a sentence,
  // never in a page left black.
  const stopped = (what) => {
    if (run.state === 'loading' || run.state === 'running') fail(`Lumivex stopped: ${what}; reload the page to run it again.`);
  };
  window.addEventListener('error', (event) => stopped(event.message));
  window.addEventListener('unhandledrejection', (event) => stopped(String(event.reason)));

  // Only a press that began on a control runs it again: a tap that ended
  // the run may be lifted where the control has just appeared, and a key
  // that ended it may be let go (or repeat) once the control has the focus.
  // The second control asks for full screen first, in the click that the
  // browser requires for it.
  for (const [control, full] of [[again, false], [againFull, true]]) {
    control.addEventListener('pointerdown', () => { pressedOn = control; });
    control.addEventListener('keydown', (event) => {
      if (!event.repeat && (event.key === 'Enter' || event.key === ' ')) pressedOn = control;
    });
    control.addEventListener('click', () => {
      if (pressedOn !== control) return;
      pressedOn = null;
      if (run.state !== 'ended') return;
      if (full) document.documentElement.requestFullscreen().catch(() => {});  // refused: it runs as it is
      startRun();
    });
  }

  async function start() {
    if (window.location.protocol === 'file:') {
      return fail('This page must be served over HTTP, not opened as a file: run scripts/serve-web.sh '
                  + 'and open the address it prints.');
    }
    // Offline after the first visit: the service worker keeps the site's
    // files. Browsers have none outside secure contexts (an address other
    // than localhost over plain HTTP); the page runs the same without.
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch((error) => {
        console.warn(`Lumivex will not run offline: ${error.message}`);
      });
    }
    compiled = await compileModule();
    if (compiled !== null) startRun();
  }

  start();
})();
