// What the desktop port's ways of presenting (sdl_present.cpp,
// x11_present.cpp) share among themselves: the text's colours and place,
// where a shrunk picture goes, and the surface way, which the x11 way takes
// for a shrunk picture it does not paint itself.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/present/damage.hpp"
#include "platform/sdl/sdl_present.hpp"
#include "platform/vga/framebuffer.hpp"

namespace sdl {

constexpr std::uint32_t INK = 0xFFFFFFFFu;    // white, in either pixel layout
constexpr std::uint32_t PAPER = 0xFF000000u;  // black
constexpr std::int32_t TEXT_MARGIN = vga::CELL_WIDTH;

// The pixels of a picture width x height that text covers, one cell in
// from its top-left corner; empty for no text.
vga::Rect text_box(const char* text, std::int32_t width, std::int32_t height);

// The whole screen shrunk to fit width x height, centred: where it goes.
SDL_Rect shrunk_place(std::int32_t width, std::int32_t height);

// The part of a that lies in b.
vga::Rect rect_within(const vga::Rect& a, const vga::Rect& b);

// The surface way's show.
bool show_surface(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage, const char* text);

}  // namespace sdl
