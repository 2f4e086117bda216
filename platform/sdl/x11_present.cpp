#include "platform/sdl/x11_present.hpp"

#include "platform/present/overlay.hpp"
#include "platform/present/scale.hpp"
#include "platform/sdl/sdl_present_parts.hpp"
#include "platform/sdl/x11_paint.hpp"
#include "platform/sdl/x11_runs.hpp"
#include "platform/vga/colors.hpp"

namespace sdl {

namespace {

// The text's colours, after the 16 registers.
constexpr int INK_SLOT = vga::COLORS;
constexpr int PAPER_SLOT = vga::COLORS + 1;
constexpr std::uint32_t RGB_BITS = 0x00FFFFFFu;
constexpr std::uint32_t ALL_BUT_INDEX_0 = 0xFFFEu;

void paint_run(void* context, const x11::Run& run) {
  const vga::Placement& placement = *static_cast<const vga::Placement*>(context);
  const std::int32_t f = placement.factor;
  x11::paint_rect(run.index, placement.left + run.x * f, placement.top + run.y * f, run.width * f, run.height * f);
}

// The text over the picture, ink and paper, at the picture's scale.
void paint_text(Presenter& p, const char* text, const vga::Rect& box, const vga::Placement& placement) {
  const std::int32_t width = box.right - box.left;
  vga::overlay_text(vga::PixelTarget{p.text_pixels, width, width, box.bottom - box.top}, 0, 0, text, INK, PAPER);
  const std::int32_t f = placement.factor;
  for (std::int32_t y = 0; y < box.bottom - box.top; ++y) {
    const std::uint32_t* row = p.text_pixels + y * width;
    for (std::int32_t x = 0; x < width;) {
      std::int32_t end = x + 1;
      while (end < width && row[end] == row[x]) ++end;
      x11::paint_rect(row[x] == INK ? INK_SLOT : PAPER_SLOT, placement.left + (box.left + x) * f,
                      placement.top + (box.top + y) * f, (end - x) * f, f);
      x = end;
    }
  }
}

// The parts of area outside picture, in black: above, below, left, right.
void paint_border(const vga::Rect& area, const vga::Rect& picture) {
  const vga::Rect parts[] = {
      {area.left, area.top, area.right, SDL_min(area.bottom, picture.top)},
      {area.left, SDL_max(area.top, picture.bottom), area.right, area.bottom},
      {area.left, SDL_max(area.top, picture.top), SDL_min(area.right, picture.left),
       SDL_min(area.bottom, picture.bottom)},
      {SDL_max(area.left, picture.right), SDL_max(area.top, picture.top), area.right,
       SDL_min(area.bottom, picture.bottom)},
  };
  for (const vga::Rect& part : parts) {
    if (!vga::rect_empty(part))
      x11::paint_rect(PAPER_SLOT, part.left, part.top, part.right - part.left, part.bottom - part.top);
  }
}

struct ShrunkPaint {
  Presenter& p;
  const vga::Framebuffer& screen;
  SDL_Rect place;
};

void paint_shrunk_pixel(void* context, std::int32_t x, std::int32_t y) {
  const ShrunkPaint& paint = *static_cast<const ShrunkPaint*>(context);
  const std::uint32_t pixel = vga::shrink_pixel(paint.p.shrink, paint.screen.pixels, vga::PixelFormat::XRGB8888, x, y);
  x11::paint_point(pixel & RGB_BITS, paint.place.x + x, paint.place.y + y);
}

// Shrunk, the picture has colours of its own: a frame that drew segments
// and recoloured registers alone (and no text is shown) paints the shown pixels over what it drew,
// each in its colour; anything else goes through the window surface, whole
// after pixels were painted here, as the surface did not keep up with them.
bool show_x11_shrunk(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage, const char* text,
                     int width, int height) {
  const SDL_Rect place = shrunk_place(width, height);
  const bool same = p.shrunk && place.w == p.small_size.width && place.h == p.small_size.height;
  if (p.redraw || !same || !p.replay.lines_only || (text != nullptr && *text != '\0') || !vga::rect_empty(p.text_box)) {
    if (p.painted_shrunk) p.redraw = true;
    p.painted_shrunk = false;
    return show_surface(p, screen, damage, text);
  }
  // Set up when the surface has just taken the picture at this size, which
  // holds while pixels are painted here.
  if (!p.painted_shrunk) {
    vga::shrink_size(p.shrink, vga::Size{place.w, place.h});
    x11::shrunk_marks_size(p.marks, vga::Size{place.w, place.h});
  }
  p.painted_shrunk = true;
  vga::shrink_colours(p.shrink, screen.palette);
  x11::shrunk_marks_add(p.marks, screen, p.replay);
  ShrunkPaint paint{p, screen, place};
  x11::shrunk_marks_take(p.marks, paint_shrunk_pixel, &paint);
  // Exposed areas: black around the picture, each shown pixel made again.
  const vga::Rect picture{place.x, place.y, place.x + place.w, place.y + place.h};
  x11::paint_colour(PAPER_SLOT, PAPER & RGB_BITS);
  for (int i = 0; i < p.exposed_count; ++i) {
    paint_border(p.exposed[i], picture);
    const vga::Rect shown = rect_within(p.exposed[i], picture);
    for (std::int32_t y = shown.top; y < shown.bottom; ++y) {
      for (std::int32_t x = shown.left; x < shown.right; ++x) paint_shrunk_pixel(&paint, x - place.x, y - place.y);
    }
  }
  x11::paint_flush();
  return true;
}

}  // namespace

// The frame done again with the server's fills: its segments in their order
// (a colour's rectangles sent before the next colour's, as segments of
// different colours cross), then the pixels of the recoloured registers.
// Anything else drawn (or a window to draw anew) paints the whole picture.
bool show_x11(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage, const char* text) {
  // What the frame did is known from watching it (x11_replay.hpp).
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(p.window, &width, &height);
  if (width < vga::WIDTH || height < vga::HEIGHT) return show_x11_shrunk(p, screen, damage, text, width, height);
  if (p.shrunk) p.redraw = true;
  p.shrunk = false;
  p.painted_shrunk = false;
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colours);
  for (int i = 0; i < vga::COLORS; ++i) x11::paint_colour(i, colours[i] & RGB_BITS);
  x11::paint_colour(INK_SLOT, INK & RGB_BITS);
  x11::paint_colour(PAPER_SLOT, PAPER & RGB_BITS);
  vga::Placement placement = vga::place_screen(width, height);
  const x11::RunSink sink{paint_run, &placement};
  const vga::Rect box = text_box(text, vga::WIDTH, vga::HEIGHT);
  const x11::Replay& replay = p.replay;
  if (p.redraw || !replay.lines_only) {
    // Black around the picture, the picture in index 0's colour, then every
    // pixel of another index over it.
    x11::paint_rect(PAPER_SLOT, 0, 0, width, height);
    x11::paint_send();
    x11::paint_rect(0, placement.left, placement.top, vga::WIDTH * placement.factor, vga::HEIGHT * placement.factor);
    x11::paint_send();
    vga::damage_whole_screen(p.whole);
    x11::index_runs(screen, p.whole.cells, ALL_BUT_INDEX_0, sink);
  } else {
    for (int i = 0; i < replay.line_count; ++i) {
      if (i > 0 && replay.lines[i].colour != replay.lines[i - 1].colour) x11::paint_send();
      x11::line_runs(replay.lines[i], sink);
    }
    if (replay.recoloured != 0) {
      x11::paint_send();
      x11::index_runs(screen, replay.recoloured_cells, replay.recoloured, sink);
    }
    // What the last text covered is the screen's again.
    const vga::Rect again = vga::rect_union(p.text_box, box);
    if (!vga::rect_empty(again)) {
      x11::paint_send();
      x11::rect_runs(screen, again, sink);
    }
    // Exposed areas: black around the picture, the screen's pixels under them.
    const std::int32_t f = placement.factor;
    const vga::Rect picture{placement.left, placement.top, placement.left + vga::WIDTH * f,
                            placement.top + vga::HEIGHT * f};
    for (int i = 0; i < p.exposed_count; ++i) {
      x11::paint_send();
      paint_border(p.exposed[i], picture);
      const vga::Rect shown = rect_within(p.exposed[i], picture);
      if (vga::rect_empty(shown)) continue;
      x11::rect_runs(screen,
                     vga::Rect{(shown.left - picture.left) / f, (shown.top - picture.top) / f,
                               (shown.right - picture.left + f - 1) / f, (shown.bottom - picture.top + f - 1) / f},
                     sink);
    }
  }
  p.redraw = false;
  if (!vga::rect_empty(box)) {
    x11::paint_send();
    paint_text(p, text, box, placement);
  }
  p.text_box = box;
  x11::paint_flush();
  return true;
}

}  // namespace sdl
