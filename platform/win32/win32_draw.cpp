// The Windows port's drawing: where the picture lands in the client area,
// the 8-bit DIB whose colour table is the palette registers, drawn by
// StretchDIBits at a whole factor, the picture shrunk for a small window
// (the preview), the black around it, the frame rate over the picture, and
// WM_PAINT.
#include <cstring>

#include "platform/present/changes.hpp"
#include "platform/present/downscale.hpp"
#include "platform/present/overlay.hpp"
#include "platform/present/scale.hpp"
#include "platform/vga/colors.hpp"
#include "platform/win32/win32_port.hpp"

namespace win32 {

namespace {

// The frame rate's text: white on black, a cell in from the picture's corner.
constexpr std::uint32_t INK = 0x00FFFFFFu;
constexpr std::uint32_t PAPER = 0x00000000u;
constexpr int TEXT_MARGIN = vga::CELL_WIDTH;

// The scaled-down picture, XRGB; never larger than the screen. It holds
// what was last drawn, so that only what changed is shrunk again.
std::uint32_t scaled_down[vga::WIDTH * vga::HEIGHT];

// The screen as last drawn into the window, and what changed since.
vga::ShownScreen drawn;
vga::Changes changes;

// What one more StretchDIBits call is taken to cost, in pixels drawn: as for
// the desktop port's window surface under X (not measured on Windows).
constexpr std::int32_t RECT_PIXELS = 1024;
// Shrinking costs more a pixel than drawing: a rectangle fewer is worth a
// few hundred screen pixels shrunk.
constexpr std::int32_t SHRUNK_WASTE = 256;

constexpr vga::Rect WHOLE_SCREEN{0, 0, vga::WIDTH, vga::HEIGHT};

// The frame rate's text as XRGB pixels, one row of cells.
std::uint32_t text_pixels[sizeof(frame_rate::Meter::text) * vga::CELL_WIDTH * vga::CELL_HEIGHT];

// One rectangle of the screen at the whole factor. Its rows are handed over
// as a top-down DIB of their own, so that the source's vertical origin (which
// StretchDIBits counts from the bottom for some DIBs) never matters.
void draw_rect(HDC dc, const vga::Framebuffer& screen, const vga::Rect& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  const Layout& l = port.layout;
  port.dib.header.biWidth = vga::WIDTH;
  port.dib.header.biHeight = -height;
  StretchDIBits(dc, l.left + rect.left * l.scale, l.top + rect.top * l.scale, width * l.scale, height * l.scale,
                rect.left, 0, width, height, screen.pixels + rect.top * vga::WIDTH,
                reinterpret_cast<const BITMAPINFO*>(&port.dib), DIB_RGB_COLORS, SRCCOPY);
}

// A DIB of width x height XRGB pixels, its top row first.
BITMAPINFO xrgb_dib(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The pixels of the picture at layout.width x layout.height, smaller than
// the screen, that show rect of it: each shown pixel the average colour of
// the screen pixels it covers (vga::downscale_part); the rest of the picture
// is kept from before. Its rows are handed over as a DIB of their own, as in
// draw_rect.
void draw_scaled_down(HDC dc, const vga::Framebuffer& screen, const vga::Rect& rect) {
  const Layout& l = port.layout;
  if (l.width <= 0 || l.height <= 0) return;
  const vga::Rect part = vga::shrunk_rect(rect, vga::Size{l.width, l.height});
  if (vga::rect_empty(part)) return;
  const vga::PixelTarget picture{scaled_down, l.width, l.width, l.height};
  vga::downscale_into(screen.pixels, screen.palette, vga::PixelFormat::XRGB8888, picture, part);
  const BITMAPINFO info = xrgb_dib(l.width, part.bottom - part.top);
  StretchDIBits(dc, l.left + part.left, l.top + part.top, part.right - part.left, part.bottom - part.top, part.left, 0,
                part.right - part.left, part.bottom - part.top, scaled_down + part.top * l.width, &info, DIB_RGB_COLORS,
                SRCCOPY);
}

// Rect of the screen, at the layout's whole factor or shrunk.
void draw_part(HDC dc, const vga::Framebuffer& screen, const vga::Rect& rect) {
  if (port.layout.scale == 0) {
    draw_scaled_down(dc, screen, rect);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);
    draw_rect(dc, screen, rect);
  }
}

// The screen pixels under the frame rate's text last drawn: the screen's
// again before the next text, which may be shorter or the window smaller.
vga::Rect under_text;

// The screen pixels a box of the picture (its pixels at the layout's whole
// factor, or of the picture shrunk) shows.
vga::Rect screen_under(const vga::Rect& box) {
  const Layout& l = port.layout;
  if (l.scale > 0) return box;
  if (l.width <= 0 || l.height <= 0) return vga::Rect{0, 0, 0, 0};
  const auto clamp = [](std::int32_t v, std::int32_t most) { return v < most ? v : most; };
  return vga::Rect{box.left * vga::WIDTH / l.width, box.top * vga::HEIGHT / l.height,
                   clamp((box.right * vga::WIDTH + l.width - 1) / l.width, vga::WIDTH),
                   clamp((box.bottom * vga::HEIGHT + l.height - 1) / l.height, vga::HEIGHT)};
}

// The last reading of the frame rate, a cell in from the picture's top left
// corner, at the picture's whole factor (1 where it is scaled down), over
// the screen drawn again where the text before it was.
void draw_frame_rate(HDC dc, const vga::Framebuffer& screen) {
  if (!vga::rect_empty(under_text)) draw_part(dc, screen, under_text);
  under_text = vga::Rect{0, 0, 0, 0};
  const char* text = port.meter.text;
  if (!port.settings.fps || text[0] == '\0') return;
  const Layout& l = port.layout;
  const int factor = l.scale > 0 ? l.scale : 1;
  const int margin = TEXT_MARGIN * factor;
  const int width = static_cast<int>(std::strlen(text)) * vga::CELL_WIDTH;
  const int fit_width = (l.width - margin) / factor;
  const int fit_height = (l.height - margin) / factor;
  const int shown_width = width < fit_width ? width : fit_width;
  const int shown_height = vga::CELL_HEIGHT < fit_height ? vga::CELL_HEIGHT : fit_height;
  if (shown_width <= 0 || shown_height <= 0) return;
  vga::overlay_text(vga::PixelTarget{text_pixels, width, width, vga::CELL_HEIGHT}, 0, 0, text, INK, PAPER);
  // Its top rows only: no question of where the source starts.
  const BITMAPINFO info = xrgb_dib(width, shown_height);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, l.left + margin, l.top + margin, shown_width * factor, shown_height * factor, 0, 0, shown_width,
                shown_height, text_pixels, &info, DIB_RGB_COLORS, SRCCOPY);
  under_text = screen_under(vga::Rect{TEXT_MARGIN, TEXT_MARGIN, TEXT_MARGIN + shown_width, TEXT_MARGIN + shown_height});
}

}  // namespace

Layout layout_for(int width, int height) {
  Layout layout = {};
  layout.client_width = width;
  layout.client_height = height;
  if (width >= vga::WIDTH && height >= vga::HEIGHT) {
    const vga::Placement placement = vga::place_screen(width, height);
    layout.scale = placement.factor;
    layout.width = vga::WIDTH * placement.factor;
    layout.height = vga::HEIGHT * placement.factor;
    layout.left = placement.left;
    layout.top = placement.top;
    return layout;
  }
  const vga::Size size = vga::fit_screen(width, height);
  layout.width = size.width;
  layout.height = size.height;
  layout.left = (width - layout.width) / 2;
  layout.top = (height - layout.height) / 2;
  return layout;
}

// The palette registers as the DIB's colour table: their XRGB pixels' bytes,
// the fourth zero.
void load_colors(const vga::Framebuffer& screen) {
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colours);
  for (int i = 0; i < vga::COLORS; ++i) {
    const std::uint32_t c = colours[i];
    port.dib.colors[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
  }
}

void paint_borders(HDC dc) {
  const Layout& l = port.layout;
  const RECT borders[] = {
      {0, 0, l.client_width, l.top},
      {0, l.top + l.height, l.client_width, l.client_height},
      {0, l.top, l.left, l.top + l.height},
      {l.left + l.width, l.top, l.client_width, l.top + l.height},
  };
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (const RECT& border : borders) {
    if (border.left < border.right && border.top < border.bottom) FillRect(dc, &border, black);
  }
}

void draw_screen(HDC dc, const vga::Framebuffer& screen, const vga::Damage& damage, bool whole) {
  if (whole) {
    vga::shown_take_whole(drawn, screen);
    draw_part(dc, screen, WHOLE_SCREEN);
  } else {
    const Layout& l = port.layout;
    const std::int32_t waste = l.scale == 0 ? SHRUNK_WASTE : vga::change_waste(RECT_PIXELS, vga::WIDTH * l.scale);
    vga::collect_changes(screen, damage, waste, drawn, changes);
    for (int i = 0; i < changes.count; ++i) draw_part(dc, screen, changes.rects[i]);
  }
  draw_frame_rate(dc, screen);
}

// Uncovered parts of the window: the frame last presented (the screen has
// not been drawn on since, as present is followed by the message pump).
void paint(HWND window) {
  PAINTSTRUCT paint_info;
  const HDC dc = BeginPaint(window, &paint_info);
  if (dc != nullptr) {
    paint_borders(dc);
    if (port.shown != nullptr) {
      draw_part(dc, *port.shown, WHOLE_SCREEN);
      draw_frame_rate(dc, *port.shown);
    } else {
      const Layout& l = port.layout;
      const RECT picture = {l.left, l.top, l.left + l.width, l.top + l.height};
      FillRect(dc, &picture, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    EndPaint(window, &paint_info);
  }
}

}  // namespace win32
