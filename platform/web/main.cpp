// The web page's entry points, exported from the module. The page calls
// __wasm_call_ctors once, reads the key names, fixes the seed when the
// address asks for one, then calls lumivex_run; under Asyncify, lumivex_run
// returns early whenever the main flow waits for the next frame and is
// called again to resume it.
#include <cstdint>

#include "anim/main_flow.hpp"
#include "platform/host/console_keys.hpp"
#include "platform/host/host.hpp"
#include "platform/web/web_host.hpp"

#define LUMIVEX_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

// Where Asyncify keeps the unwound call stack: where its next byte goes and
// where the space ends (wasm32 pointers are the 32-bit words it expects),
// then the space. The main flow's stack at a frame wait is a few calls deep.
constexpr std::uint32_t ASYNCIFY_BYTES = 8192;
struct AsyncifyData {
  std::uint8_t* next;
  std::uint8_t* end;
  std::uint8_t stack[ASYNCIFY_BYTES];
};
static_assert(sizeof(std::uint8_t*) == 4, "Asyncify's data holds 32-bit words");
alignas(8) AsyncifyData asyncify_data;

}  // namespace

LUMIVEX_EXPORT(lumivex_run) std::int32_t lumivex_run() { return anim::main_flow(); }

// The page's device pixels for the picture and the whole factor it shows
// the picture at, whenever they change: the next frame is shown scaled by
// that factor, at the screen's size, or shrunk to fit them.
LUMIVEX_EXPORT(lumivex_show_within)
void lumivex_show_within(std::int32_t width, std::int32_t height, std::int32_t factor) {
  web::show_within(width, height, factor);
}

LUMIVEX_EXPORT(lumivex_fix_seed) void lumivex_fix_seed(std::int32_t seed) {
  host_backend::fix_seed(static_cast<std::uint16_t>(seed));
}

// The console key table's names, so that the page names keys as the table
// does: key_name(k) for k below key_count, 0 for a key without a name.
LUMIVEX_EXPORT(lumivex_key_count) std::int32_t lumivex_key_count() {
  return static_cast<std::int32_t>(keys::Key::COUNT);
}

LUMIVEX_EXPORT(lumivex_key_name) const char* lumivex_key_name(std::int32_t key) {
  return keys::key_name(static_cast<keys::Key>(key));
}

LUMIVEX_EXPORT(lumivex_character_key) std::int32_t lumivex_character_key() {
  return static_cast<std::int32_t>(keys::Key::CHARACTER);
}

// Asyncify's data made empty, for an unwinding to begin: the page hands it
// to asyncify_start_unwind.
LUMIVEX_EXPORT(lumivex_unwind_data) AsyncifyData* lumivex_unwind_data() {
  asyncify_data.next = asyncify_data.stack;
  asyncify_data.end = asyncify_data.stack + ASYNCIFY_BYTES;
  return &asyncify_data;
}

// Asyncify's data as the last unwinding left it, for asyncify_start_rewind.
LUMIVEX_EXPORT(lumivex_asyncify_data) AsyncifyData* lumivex_asyncify_data() { return &asyncify_data; }

// The modifier bits of a browser's key press: what it typed already shows
// Shift and Caps Lock.
LUMIVEX_EXPORT(lumivex_modifiers)
std::int32_t lumivex_modifiers(std::int32_t shift, std::int32_t ctrl, std::int32_t alt) {
  return keys::SHIFTED | (shift != 0 ? keys::SHIFT : 0) | (ctrl != 0 ? keys::CTRL : 0) | (alt != 0 ? keys::ALT : 0);
}
