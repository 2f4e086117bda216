// Runs lumivex.wasm in the page: the canvas shows its screen, keystrokes go
// to its keyboard, its standard output goes to the text area below.
//
// The module is built with Binaryen's Asyncify. At the head of every frame
// the main flow calls the import wait_frame, which unwinds the wasm stack
// back to here; at the browser's next animation frame (60 a second at most)
// the stack is rewound and the main flow goes on where it stopped. So the
// frame loop exists once, in the main flow, and the browser never freezes.
'use strict';

(() => {
  const WIDTH = 640;
  const HEIGHT = 480;
  const FRAME_MS = 1000 / 60;
  const FRAME_SLACK_MS = 1;  // rAF timestamps jitter; a 60 Hz screen must not skip frames

  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const output = document.getElementById('output');

  // The run's state, for whoever watches the page: 'loading', 'running',
  // 'ended' (exitStatus set) or 'failed'; framesDone is how many frames the
  // screen on the canvas shows.
  const run = { state: 'loading', framesDone: 0, exitStatus: null };
  window.lumivex = run;

  // Key presses not yet taken by the module, as [key, character, modifiers]
  // in the terms of its console key table, whose names it gives us.
  const presses = [];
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

  // The largest whole factor, in device pixels, at which the screen fits.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const factor = Math.max(1, Math.floor(Math.min(stage.clientWidth * ratio / WIDTH,
                                                   stage.clientHeight * ratio / HEIGHT)));
    canvas.style.width = `${WIDTH * factor / ratio}px`;
    canvas.style.height = `${HEIGHT * factor / ratio}px`;
  }
  fit();
  window.addEventListener('resize', fit);

  class ProgramExit {
    constructor(status) { this.status = status; }
  }

  let exports = null;
  let context = null;
  let image = null;
  let resumes = 0;  // rewound resumes: each began by showing the frame before it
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
      context.fillRect(0, 0, WIDTH, HEIGHT);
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
    show(pointer, left, top, right, bottom) {
      if (image === null || image.data.buffer !== exports.memory.buffer) {
        image = new ImageData(new Uint8ClampedArray(exports.memory.buffer, pointer, WIDTH * HEIGHT * 4), WIDTH, HEIGHT);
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

  function end(status) {
    run.exitStatus = status;
    run.state = 'ended';
  }

  function fail(text) {
    run.state = 'failed';
    say(text);
  }

  // Runs the main flow until it waits for a frame or ends; afterFrame when
  // it was resumed at the head of a frame.
  function resume(afterFrame) {
    let status;
    try {
      status = exports.lumivex_run();
    } catch (error) {
      if (error instanceof ProgramExit) return end(error.status);
      return fail(`Lumivex stopped: ${error}`);
    }
    if (!unwinding) return end(status);
    exports.asyncify_stop_unwind();
    unwinding = false;
    // A rewound resume shows the screen as the frames before it left it,
    // then runs one more: the first shows the start-up screen.
    if (afterFrame) resumes += 1;
    run.framesDone = Math.max(0, resumes - 1);
    requestAnimationFrame(onAnimationFrame);
  }

  function onAnimationFrame(now) {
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

  // ?seed=S runs the frames that lumivex-record --seed S records.
  function seedAsked() {
    const text = new URLSearchParams(window.location.search).get('seed');
    if (text === null) return { ok: true, seed: null };
    const ok = /^[0-9]{1,5}$/.test(text) && Number(text) <= 65535;
    return { ok, seed: ok ? Number(text) : null, text };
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

  async function start() {
    if (window.location.protocol === 'file:') {
      return fail('This page must be served over HTTP, not opened as a file: run scripts/serve-web.sh '
                  + 'and open the address it prints.');
    }
    const asked = seedAsked();
    if (!asked.ok) return fail(`Lumivex: the seed must be a whole number from 0 to 65535, not '${asked.text}'.`);
    let response;
    try {
      response = await fetch('lumivex.wasm');
    } catch (error) {
      return fail(`Lumivex could not start: lumivex.wasm could not be fetched (${error.message}).`);
    }
    if (!response.ok) {
      return fail(`Lumivex could not start: lumivex.wasm could not be loaded (HTTP ${response.status}`
                  + `${response.statusText ? ` ${response.statusText}` : ''}).`);
    }
    let instance;
    try {
      ({ instance } = await WebAssembly.instantiate(await response.arrayBuffer(), { env }));
    } catch (error) {
      return fail(`Lumivex could not start: lumivex.wasm is not a module this page can run (${error.message}).`);
    }
    exports = instance.exports;
    exports.__wasm_call_ctors();
    keyNames();
    if (asked.seed !== null) exports.lumivex_fix_seed(asked.seed);
    run.state = 'running';
    resume(false);
  }

  start();
})();
