// WebAssembly backend: the in-memory VGA shown in a canvas of the page, the
// keyboard and clock of the browser, standard output into the page.
//
// Targets: wasm32, freestanding (clang --target=wasm32, wasm-ld, no C
// library). The page's script (lumivex.js) supplies the imports declared in
// web_backend.cpp and runs the module under Binaryen's Asyncify: the keyboard
// test waits for the browser's next animation frame, so the one frame loop of
// the main flow runs unchanged, paced by the page at 60 frames a second at
// most. Depends on platform/vga and nothing else.
#pragma once
#include <cstdint>

namespace web {

// The screen as 640 x 480 RGBA bytes, converted from the colour indices
// through the 16 palette registers; valid until the next call.
const std::uint32_t* screen_rgba();

}  // namespace web
