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
  // 'ended' (exitStatus set) or 'failed'; framesDone counts the frames run,
  // the last of which the canvas shows.
  const run = { state: 'loading', framesDone: 0, exitStatus: null };
  window.lumivex = run;

  // DOS scan codes of the keys that arrive as 0 followed by the code.
  const EXTENDED = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F11: 133, F12: 134,
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79, ArrowDown: 80, PageDown: 81,
    Insert: 82, Delete: 83,
  };
  const CONTROL = { Enter: 13, Backspace: 8, Tab: 9, Escape: 27 };

  // The character codes a key press produces; none for modifiers and other
  // keys that produce no character.
  function codesOf(event) {
    const chars = [...event.key];
    if (chars.length === 1) {
      let code = chars[0].codePointAt(0);
      if (event.ctrlKey && /^[a-z]$/i.test(event.key)) code &= 0x1f;
      return [code > 255 ? 0x3f : code];
    }
    if (event.key in CONTROL) return [CONTROL[event.key]];
    if (event.key in EXTENDED) return [0, EXTENDED[event.key]];
    return [];
  }

  const keys = [];
  window.addEventListener('keydown', (event) => {
    if (run.state !== 'running') return;
    const codes = codesOf(event);
    if (codes.length === 0) return;
    keys.push(...codes);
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
  let showing = false;
  let rewinding = false;
  let unwinding = false;
  let lastFrame = -Infinity;
  const decoder = new TextDecoder('latin1');

  const env = {
    open_display() {
      context = canvas.getContext('2d', { alpha: false });
      showing = context !== null;
      return showing ? 1 : 0;
    },
    close_display() {
      showing = false;
      context.fillStyle = '#000';
      context.fillRect(0, 0, WIDTH, HEIGHT);
    },
    wait_frame() {
      if (rewinding) {  // called again while the stack is rewound: the wait is over
        exports.asyncify_stop_rewind();
        rewinding = false;
        return;
      }
      const data = exports.lumivex_asyncify_data();
      const words = new Uint32Array(exports.memory.buffer, data, 2);
      words[0] = data + 8;
      words[1] = data + exports.lumivex_asyncify_bytes();
      exports.asyncify_start_unwind(data);
      unwinding = true;
    },
    keys_waiting() { return keys.length; },
    take_key() { return keys.length > 0 ? keys.shift() : 0; },
    now_seconds() { return Math.floor(Date.now() / 1000); },
    write_output(pointer, length) {
      output.textContent += decoder.decode(new Uint8Array(exports.memory.buffer, pointer, length));
    },
    exit_program(status) { throw new ProgramExit(status); },
  };

  function show() {
    const pixels = new Uint8ClampedArray(exports.memory.buffer, exports.lumivex_screen_rgba(), WIDTH * HEIGHT * 4);
    context.putImageData(new ImageData(pixels, WIDTH, HEIGHT), 0, 0);
  }

  function end(status) {
    run.exitStatus = status;
    run.state = 'ended';
  }

  // Runs the main flow until it waits for a frame or ends; afterFrame when
  // it was resumed at the head of a frame, which has now run.
  function resume(afterFrame) {
    let status;
    try {
      status = exports.lumivex_run();
    } catch (error) {
      if (error instanceof ProgramExit) return end(error.status);
      run.state = 'failed';
      throw error;
    }
    if (!unwinding) return end(status);
    exports.asyncify_stop_unwind();
    unwinding = false;
    if (afterFrame) run.framesDone += 1;
    if (showing) show();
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

  WebAssembly.instantiateStreaming(fetch('lumivex.wasm'), { env }).then(({ instance }) => {
    exports = instance.exports;
    exports.__wasm_call_ctors();
    run.state = 'running';
    resume(false);
  }).catch((error) => {
    run.state = 'failed';
    output.textContent += `Lumivex could not start: ${error}\n`;
    throw error;
  });
})();
