// The web page's entry points, exported from the module. The page calls
// __wasm_call_ctors once, then lumivex_run; under Asyncify, lumivex_run
// returns early whenever the main flow waits for the next frame and is
// called again to resume it.
#include <cstdint>

#include "anim/main_flow.hpp"
#include "platform/web/web_backend.hpp"

#define LUMIVEX_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// Where Asyncify keeps the unwound call stack: two words (next free byte,
// end), then the space. The main flow's stack at a frame wait is a few calls deep.
constexpr std::uint32_t ASYNCIFY_BYTES = 8192;
alignas(8) std::uint8_t asyncify_data[ASYNCIFY_BYTES];

}  // namespace

LUMIVEX_EXPORT(lumivex_run) std::int32_t lumivex_run() { return anim::main_flow(); }

LUMIVEX_EXPORT(lumivex_screen_rgba) const std::uint32_t* lumivex_screen_rgba() { return web::screen_rgba(); }

LUMIVEX_EXPORT(lumivex_asyncify_data) std::uint8_t* lumivex_asyncify_data() { return asyncify_data; }

LUMIVEX_EXPORT(lumivex_asyncify_bytes) std::uint32_t lumivex_asyncify_bytes() { return ASYNCIFY_BYTES; }
