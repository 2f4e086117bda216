#include "platform/x11/frame.hpp"

#include "platform/present/overlay.hpp"
#include "platform/present/scale.hpp"
#include "platform/vga/colors.hpp"
#include "platform/x11/paint.hpp"
#include "platform/x11/runs.hpp"

namespace x11 {

namespace {

constexpr std::uint32_t INK = 0x00FFFFFFu;    // white
constexpr std::uint32_t PAPER = 0x00000000u;  // black
// The text's colours, after the 16 registers.
constexpr int INK_SLOT = vga::COLORS;
constexpr int PAPER_SLOT = vga::COLORS + 1;
constexpr std::uint32_t RGB_BITS = 0x00FFFFFFu;
constexpr std::uint32_t ALL_BUT_INDEX_0 = 0xFFFEu;

std::int32_t smaller(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
std::int32_t larger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

void paint_run(void* context, const Run& run) {
  const vga::Placement& placement = *static_cast<const vga::Placement*>(context);
  const std::int32_t f = placement.factor;
  paint_rect(run.index, placement.left + run.x * f, placement.top + run.y * f, run.width * f, run.height * f);
}

// The text over the picture, ink and paper, at factor f, the picture's
// top-left corner at (left, top).
void paint_text(Frame& frame, const char* text, const vga::Rect& box, std::int32_t left, std::int32_t top,
                std::int32_t f) {
  const std::int32_t width = box.right - box.left;
  vga::overlay_text(vga::PixelTarget{frame.text_pixels, width, width, box.bottom - box.top}, 0, 0, text, INK, PAPER);
  for (std::int32_t y = 0; y < box.bottom - box.top; ++y) {
    const std::uint32_t* row = frame.text_pixels + y * width;
    for (std::int32_t x = 0; x < width;) {
      std::int32_t end = x + 1;
      while (end < width && row[end] == row[x]) ++end;
      paint_rect(row[x] == INK ? INK_SLOT : PAPER_SLOT, left + (box.left + x) * f, top + (box.top + y) * f,
                 (end - x) * f, f);
      x = end;
    }
  }
}

// The parts of area outside picture, in black: above, below, left, right.
void paint_border(const vga::Rect& area, const vga::Rect& picture) {
  const vga::Rect parts[] = {
      {area.left, area.top, area.right, smaller(area.bottom, picture.top)},
      {area.left, larger(area.top, picture.bottom), area.right, area.bottom},
      {area.left, larger(area.top, picture.top), smaller(area.right, picture.left),
       smaller(area.bottom, picture.bottom)},
      {larger(area.left, picture.right), larger(area.top, picture.top), area.right,
       smaller(area.bottom, picture.bottom)},
  };
  for (const vga::Rect& part : parts) {
    if (!vga::rect_empty(part))
      paint_rect(PAPER_SLOT, part.left, part.top, part.right - part.left, part.bottom - part.top);
  }
}

void set_colours(const vga::Framebuffer& screen) {
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colours);
  for (int i = 0; i < vga::COLORS; ++i) paint_colour(i, colours[i] & RGB_BITS);
  paint_colour(INK_SLOT, INK);
  paint_colour(PAPER_SLOT, PAPER);
}

struct ShrunkPaint {
  Frame& frame;
  const vga::Framebuffer& screen;
  vga::Rect place;
};

void paint_shrunk_pixel(void* context, std::int32_t x, std::int32_t y) {
  const ShrunkPaint& paint = *static_cast<ShrunkPaint*>(context);
  const std::uint32_t pixel =
      vga::shrink_pixel(paint.frame.shrink, paint.screen.pixels, vga::PixelFormat::XRGB8888, x, y);
  paint_point(pixel & RGB_BITS, paint.place.left + x, paint.place.top + y);
}

// Every shown pixel of area (window pixels) made again from the screen.
void paint_shrunk_area(ShrunkPaint& paint, const vga::Rect& area) {
  const vga::Rect& place = paint.place;
  const vga::Rect shown = vga::rect_within(area, place);
  for (std::int32_t y = shown.top; y < shown.bottom; ++y) {
    for (std::int32_t x = shown.left; x < shown.right; ++x) paint_shrunk_pixel(&paint, x - place.left, y - place.top);
  }
}

// Shrunk, the picture has colours of its own: the shown pixels over what the
// frame drew, each in its colour; the whole picture when the frame drew
// anything else or the size is new.
void paint_shrunk(Frame& frame, const vga::Framebuffer& screen, std::int32_t width, std::int32_t height,
                  const vga::Rect* exposed, int count, const char* text) {
  const vga::Rect place = vga::shrunk_place(width, height);
  const vga::Size size{place.right - place.left, place.bottom - place.top};
  const bool same = frame.shrunk && size.width == frame.small_size.width && size.height == frame.small_size.height;
  if (!same) {
    vga::shrink_size(frame.shrink, size);
    shrunk_marks_size(frame.marks, size);
    frame.small_size = size;
  }
  vga::shrink_colours(frame.shrink, screen.palette);
  set_colours(screen);
  ShrunkPaint paint{frame, screen, place};
  const vga::Rect box = vga::text_box(text, size.width, size.height);
  if (frame.redraw || !same || !frame.replay.lines_only) {
    paint_border(vga::Rect{0, 0, width, height}, place);
    paint_shrunk_area(paint, place);
  } else {
    shrunk_marks_add(frame.marks, screen, frame.replay);
    shrunk_marks_take(frame.marks, paint_shrunk_pixel, &paint);
    // What the last text covered is the picture's again; exposed areas
    // black around the picture, each shown pixel made again.
    const vga::Rect again = frame.text_box;
    if (!vga::rect_empty(again)) {
      paint_shrunk_area(paint, vga::Rect{place.left + again.left, place.top + again.top, place.left + again.right,
                                         place.top + again.bottom});
    }
    for (int i = 0; i < count; ++i) {
      paint_border(exposed[i], place);
      paint_shrunk_area(paint, exposed[i]);
    }
  }
  frame.shrunk = true;
  frame.redraw = false;
  if (!vga::rect_empty(box)) {
    paint_send();
    paint_text(frame, text, box, place.left, place.top, 1);
  }
  frame.text_box = box;
  paint_flush();
}

}  // namespace

void frame_open(Frame& frame, bool damage_unused) {
  frame.redraw = true;
  frame.shrunk = false;
  frame.text_box = vga::Rect{0, 0, 0, 0};
  replay_watch(frame.replay, damage_unused);
}

void frame_close(Frame&) { replay_unwatch(); }

// The frame done again with the server's fills: its segments in their order
// (a colour's rectangles sent before the next colour's, as segments of
// different colours cross), then the pixels of the recoloured registers.
void frame_paint(Frame& frame, const vga::Framebuffer& screen, std::int32_t width, std::int32_t height,
                 const vga::Rect* exposed, int count, const char* text) {
  if (width < vga::WIDTH || height < vga::HEIGHT) {
    paint_shrunk(frame, screen, width, height, exposed, count, text);
    replay_clear(frame.replay);
    return;
  }
  if (frame.shrunk) frame.redraw = true;
  frame.shrunk = false;
  set_colours(screen);
  vga::Placement placement = vga::place_screen(width, height);
  const RunSink sink{paint_run, &placement};
  const vga::Rect box = vga::text_box(text, vga::WIDTH, vga::HEIGHT);
  const Replay& replay = frame.replay;
  const std::int32_t f = placement.factor;
  if (frame.redraw || !replay.lines_only) {
    // Black around the picture, the picture in index 0's colour, then every
    // pixel of another index over it.
    paint_rect(PAPER_SLOT, 0, 0, width, height);
    paint_send();
    paint_rect(0, placement.left, placement.top, vga::WIDTH * f, vga::HEIGHT * f);
    paint_send();
    vga::Damage whole;
    vga::damage_whole_screen(whole);
    index_runs(screen, whole.cells, ALL_BUT_INDEX_0, sink);
  } else {
    for (int i = 0; i < replay.line_count; ++i) {
      if (i > 0 && replay.lines[i].colour != replay.lines[i - 1].colour) paint_send();
      line_runs(replay, replay.lines[i], sink);
    }
    if (replay.recoloured != 0) {
      paint_send();
      index_runs(screen, replay.recoloured_cells, replay.recoloured, sink);
    }
    // What the last text covered is the screen's again.
    const vga::Rect again = vga::rect_union(frame.text_box, box);
    if (!vga::rect_empty(again)) {
      paint_send();
      rect_runs(screen, again, sink);
    }
    // Exposed areas: black around the picture, the screen's pixels under them.
    const vga::Rect picture{placement.left, placement.top, placement.left + vga::WIDTH * f,
                            placement.top + vga::HEIGHT * f};
    for (int i = 0; i < count; ++i) {
      paint_send();
      paint_border(exposed[i], picture);
      const vga::Rect shown = vga::rect_within(exposed[i], picture);
      if (vga::rect_empty(shown)) continue;
      rect_runs(screen,
                vga::Rect{(shown.left - picture.left) / f, (shown.top - picture.top) / f,
                          (shown.right - picture.left + f - 1) / f, (shown.bottom - picture.top + f - 1) / f},
                sink);
    }
  }
  frame.redraw = false;
  if (!vga::rect_empty(box)) {
    paint_send();
    paint_text(frame, text, box, placement.left, placement.top, f);
  }
  frame.text_box = box;
  paint_flush();
  replay_clear(frame.replay);
}

}  // namespace x11
