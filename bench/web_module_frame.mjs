// The web page's module on its own, in Node: how long one frame of
// lumivex.wasm takes (the animation, the damage, converting the changed cells
// to RGBA, Asyncify's unwinding and rewinding), with the page's imports
// replaced by ones that show nothing. Frames run back to back, then with a
// pause of one 60 Hz frame before each, as in a browser, where every frame
// starts with what the pause left of the caches. With --within W H the page
// has only W x H device pixels, so that modules that can shrink the picture
// for a small window do (those that cannot show it whole); with --factor F
// the page shows it at the whole factor F, which newer modules scale the
// canvas's pixels by.
//
//   node bench/web_module_frame.mjs [--frames N] [--seed S] [--within W H | --factor F] LUMIVEX.WASM...
//
// Prints, per module, the median and mean microseconds of a frame both ways,
// and what a frame hands to the page: rectangles and their pixels.
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

const options = { frames: 2000, seed: 7 };
const WIDTH = 640;
const HEIGHT = 480;
const files = [];
let within = null;
for (let i = 2; i < process.argv.length; ++i) {
  const name = process.argv[i].replace(/^--/, '');
  if (name === 'within') {
    within = [Number(process.argv[i + 1]), Number(process.argv[i + 2]), 1];
    i += 2;
  } else if (name === 'factor') {
    within = [WIDTH * Number(process.argv[i + 1]), HEIGHT * Number(process.argv[i + 1]), Number(process.argv[i + 1])];
    i += 1;
  } else if (process.argv[i].startsWith('--') && name in options) {
    options[name] = Number(process.argv[++i]);
  } else {
    files.push(process.argv[i]);
  }
}
if (files.length === 0) {
  console.error('usage: web_module_frame.mjs [--frames N] [--seed S] [--within W H | --factor F] LUMIVEX.WASM...');
  process.exit(2);
}

// The module, started with a fixed seed and run to the head of its first
// frame. step() resumes it for one frame, as the page's animation-frame
// callback does.
async function load(file) {
  let exports = null;
  let rewinding = false;
  const shown = { rects: 0, pixels: 0 };
  const env = {
    open_display: () => 1,
    close_display() {},
    wait_frame() {
      if (rewinding) {
        exports.asyncify_stop_rewind();
        rewinding = false;
        return;
      }
      exports.asyncify_start_unwind(unwindData());
    },
    // Newer modules give the picture's size first.
    show(pointer, ...place) {
      const [left, top, right, bottom] = place.slice(-4);
      shown.rects += 1;
      shown.pixels += (right - left) * (bottom - top);
    },
    take_key_press: () => 0,
    now_seconds: () => 0,
    write_output() {},
    exit_program(status) { throw new Error(`the module ended with status ${status}`); },
  };
  ({ exports } = (await WebAssembly.instantiate(readFileSync(file), { env })).instance);
  // Modules built before lumivex_unwind_data existed leave the two words to the page.
  const unwindData = exports.lumivex_unwind_data ?? (() => {
    const data = exports.lumivex_asyncify_data();
    new Uint32Array(exports.memory.buffer, data, 2).set([data + 8, data + exports.lumivex_asyncify_bytes()]);
    return data;
  });
  exports.__wasm_call_ctors();
  exports.lumivex_fix_seed(options.seed);
  if (within !== null) exports.lumivex_show_within?.(...within);
  exports.lumivex_run();
  exports.asyncify_stop_unwind();
  const step = () => {
    exports.asyncify_start_rewind(exports.lumivex_asyncify_data());
    rewinding = true;
    exports.lumivex_run();
    exports.asyncify_stop_unwind();
  };
  for (let i = 0; i < 300; ++i) step();  // past the start, into the run's usual frames
  return { step, shown };
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const mean = times.reduce((a, b) => a + b, 0) / times.length;
  return `${sorted[sorted.length >> 1].toFixed(1).padStart(8)}${mean.toFixed(1).padStart(8)}`;
}

async function frames(module, count, pause) {
  const times = [];
  for (let i = 0; i < count; ++i) {
    if (pause) await sleep(1000 / 60);
    const start = process.hrtime.bigint();
    module.step();
    times.push(Number(process.hrtime.bigint() - start) / 1000);
  }
  return times;
}

console.log(`One frame of the module, microseconds, seed ${options.seed}`
            + `${within ? `, within ${within[0]} x ${within[1]} at factor ${within[2]}` : ''}:`);
console.log('  back to back     paused 1/60 s   a frame shows       module');
console.log('  median    mean   median    mean');
for (const file of files) {
  const module = await load(file);
  const busy = await frames(module, options.frames, false);
  module.shown.rects = module.shown.pixels = 0;
  const paused = Math.min(options.frames, 600);
  const idle = await frames(module, paused, true);
  const rects = (module.shown.rects / paused).toFixed(1);
  const pixels = Math.round(module.shown.pixels / paused);
  console.log(`${summary(busy)}${summary(idle)}   ${rects} rects, ${pixels} px  ${file}`);
}
