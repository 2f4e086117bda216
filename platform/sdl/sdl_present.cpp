#include "platform/sdl/sdl_present.hpp"

#include <cstdio>

#include "platform/present/overlay.hpp"
#include "platform/present/scale.hpp"
#include "platform/sdl/x11_present.hpp"
#include "platform/sdl/x11_session.hpp"
#include "platform/vga/colors.hpp"

namespace sdl {

namespace {

constexpr std::uint32_t INK = 0xFFFFFFFFu;    // white, in either pixel layout
constexpr std::uint32_t PAPER = 0xFF000000u;  // black
using vga::text_box;
using vga::TEXT_MARGIN;

// The whole screen shrunk to fit width x height, centred: where it goes.
SDL_Rect shrunk_place(std::int32_t width, std::int32_t height) {
  const vga::Rect place = vga::shrunk_place(width, height);
  return SDL_Rect{place.left, place.top, place.right - place.left, place.bottom - place.top};
}

// What one more rectangle costs, in pixels sent: under Xvfb each
// XShmPutImage that SDL_UpdateWindowSurfaceRects makes costs the X server
// about as much as copying a thousand pixels more; a texture update, a lock
// and an upload, a few times that. Drawing a rectangle into the window's
// pixels costs less: a few hundred of them. The surface way draws what
// changed in small rectangles and sends it in fewer, larger ones.
constexpr std::int32_t SURFACE_RECT_PIXELS = 1024;
constexpr std::int32_t TEXTURE_RECT_PIXELS = 4096;
constexpr std::int32_t DRAWN_RECT_PIXELS = 256;
// Shrinking costs some 2.5 ns a screen pixel: a shrunk rectangle fewer is
// worth some 64 screen pixels shrunk.
constexpr std::int32_t SHRUNK_WASTE = 64;
// Shrunk into a texture, a rectangle fewer also saves an upload.
constexpr std::int32_t TEXTURE_SHRUNK_WASTE = 1024;

// SDL's 32-bit pixels (a locked texture, a window surface) as a target of
// platform/present, whose pitches count pixels: SDL's count bytes.
vga::PixelTarget target_of(void* pixels, int pitch_bytes, int width, int height) {
  return vga::PixelTarget{static_cast<std::uint32_t*>(pixels), pitch_bytes / static_cast<int>(sizeof(std::uint32_t)),
                          width, height};
}

void add_exposed(Presenter& p, const vga::Rect& area) {
  if (vga::rect_empty(area)) return;
  if (p.exposed_count < EXPOSED_AREAS) {
    p.exposed[p.exposed_count++] = area;
  } else {
    p.exposed[EXPOSED_AREAS - 1] = vga::rect_union(p.exposed[EXPOSED_AREAS - 1], area);
  }
}

// ---- gpu: SDL's renderer and a streaming texture ----

bool open_gpu(Presenter& p, bool vsync) {
  p.renderer = SDL_CreateRenderer(p.window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (p.renderer == nullptr) return false;
  p.texture =
      SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, vga::WIDTH, vga::HEIGHT);
  if (p.texture == nullptr || SDL_RenderSetLogicalSize(p.renderer, vga::WIDTH, vga::HEIGHT) != 0 ||
      SDL_RenderSetIntegerScale(p.renderer, SDL_TRUE) != 0) {
    presenter_close(p);
    return false;
  }
  p.logical_size = true;
  p.way = PresentWay::GPU;
  p.vsync = vsync;
  return true;
}

// At whole factors the renderer scales the screen itself (its logical
// size); shrunk, the picture is placed pixel for pixel.
void use_logical_size(Presenter& p, bool logical) {
  if (p.logical_size == logical) return;
  SDL_RenderSetLogicalSize(p.renderer, logical ? vga::WIDTH : 0, logical ? vga::HEIGHT : 0);
  p.logical_size = logical;
}

// Writes rect of the screen into the texture; false when it cannot be locked.
bool update_texture(SDL_Texture* texture, const vga::Framebuffer& screen, const std::uint32_t (&colours)[vga::COLORS],
                    const vga::Rect& rect) {
  const SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, &area, &locked, &pitch) != 0) return false;
  const vga::PixelTarget target = target_of(locked, pitch, area.w, area.h);
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    std::uint32_t* row = target.pixels + (y - rect.top) * target.pitch;
    const std::uint8_t* source = screen.pixels + y * vga::WIDTH + rect.left;
    for (std::int32_t x = 0; x < area.w; ++x) row[x] = colours[source[x] & 0x0F];
  }
  SDL_UnlockTexture(texture);
  return true;
}

// Part of the shrunk picture (size) into the small texture, with the text
// over it where it falls there; false when the texture cannot be locked.
bool shrink_into_texture(Presenter& p, const vga::Framebuffer& screen, const vga::Size& size, const vga::Rect& part,
                         const char* text) {
  if (vga::rect_empty(part)) return true;
  const SDL_Rect area{part.left, part.top, part.right - part.left, part.bottom - part.top};
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(p.small_texture, &area, &locked, &pitch) != 0) return false;
  const vga::PixelTarget target = target_of(locked, pitch, area.w, area.h);
  vga::downscale_part(screen.pixels, screen.palette, vga::PixelFormat::XRGB8888, size, part, target);
  if (text != nullptr) vga::overlay_text(target, TEXT_MARGIN - part.left, TEXT_MARGIN - part.top, text, INK, PAPER);
  SDL_UnlockTexture(p.small_texture);
  return true;
}

// The whole picture when the texture is new or was not kept up, else only
// the pixels showing what changed, and the text over it again.
bool show_gpu_shrunk(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage, int width, int height,
                     const char* text) {
  const SDL_Rect place = shrunk_place(width, height);
  const vga::Size size{place.w, place.h};
  bool whole = p.redraw || !p.shrunk;
  if (size.width != p.small_size.width || size.height != p.small_size.height || p.small_texture == nullptr) {
    if (p.small_texture != nullptr) SDL_DestroyTexture(p.small_texture);
    p.small_texture =
        SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, place.w, place.h);
    p.small_size = size;
    whole = true;
  }
  use_logical_size(p, false);
  const vga::Rect box = text_box(text, place.w, place.h);
  bool drawn = p.small_texture != nullptr;
  if (drawn && whole) {
    vga::shown_take_whole(p.shown, screen);
    drawn = shrink_into_texture(p, screen, size, vga::Rect{0, 0, size.width, size.height}, text);
  } else if (drawn) {
    vga::collect_changes(screen, damage, TEXTURE_SHRUNK_WASTE, p.shown, p.changes);
    for (int i = 0; i < p.changes.count; ++i)
      drawn = shrink_into_texture(p, screen, size, vga::shrunk_rect(p.changes.rects[i], size), text) && drawn;
    // What the last text covered is the picture's again.
    drawn = shrink_into_texture(p, screen, size, vga::rect_union(p.text_box, box), text) && drawn;
  }
  p.text_box = box;
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.small_texture, nullptr, &place);
  SDL_RenderPresent(p.renderer);
  return drawn;
}

bool show_gpu(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage, const char* text) {
  int width = vga::WIDTH;
  int height = vga::HEIGHT;
  SDL_GetRendererOutputSize(p.renderer, &width, &height);
  if (width < vga::WIDTH || height < vga::HEIGHT) {
    const bool shown = show_gpu_shrunk(p, screen, damage, width, height, text);
    p.shrunk = true;
    p.redraw = false;
    return shown;
  }
  // The texture was not kept up while the screen was shown shrunk.
  if (p.shrunk) p.redraw = true;
  p.shrunk = false;
  if (p.texture == nullptr) return false;
  use_logical_size(p, true);
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colours);
  bool updated = true;
  if (p.redraw) {
    updated = update_texture(p.texture, screen, colours, vga::Rect{0, 0, vga::WIDTH, vga::HEIGHT});
    vga::shown_take_whole(p.shown, screen);
  } else {
    vga::collect_changes(screen, damage, vga::change_waste(TEXTURE_RECT_PIXELS, vga::WIDTH), p.shown, p.changes);
    for (int i = 0; i < p.changes.count; ++i)
      updated = update_texture(p.texture, screen, colours, p.changes.rects[i]) && updated;
  }
  p.redraw = false;
  // The text over it: what the last text covered is the screen's again.
  const vga::Rect box = text_box(text, vga::WIDTH, vga::HEIGHT);
  const vga::Rect again = vga::rect_union(p.text_box, box);
  if (!vga::rect_empty(again)) update_texture(p.texture, screen, colours, again);
  p.text_box = box;
  if (!vga::rect_empty(box)) {
    const SDL_Rect area{box.left, box.top, box.right - box.left, box.bottom - box.top};
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(p.texture, &area, &locked, &pitch) == 0) {
      vga::overlay_text(target_of(locked, pitch, area.w, area.h), 0, 0, text, INK, PAPER);
      SDL_UnlockTexture(p.texture);
    }
  }
  // The whole window every frame: the presented buffer is not kept.
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
  SDL_RenderPresent(p.renderer);
  return updated;
}

// ---- surface: the window's own pixels ----

// How the window surface holds a pixel, if it is a layout the palette
// expands to.
bool surface_layout(const SDL_Surface* surface, vga::PixelFormat& layout) {
  switch (surface->format->format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ARGB8888: layout = vga::PixelFormat::XRGB8888; return true;
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ABGR8888: layout = vga::PixelFormat::XBGR8888; return true;
    default: return false;
  }
}

bool open_surface(Presenter& p) {
  SDL_Surface* surface = SDL_GetWindowSurface(p.window);
  vga::PixelFormat layout;
  if (surface == nullptr) return false;
  if (!surface_layout(surface, layout)) {
    SDL_SetError("the window surface's pixel format %s is not one of 32-bit RGB",
                 SDL_GetPixelFormatName(surface->format->format));
    return false;
  }
  p.way = PresentWay::SURFACE;
  p.vsync = false;
  return true;
}

// Shrunk: the picture whole when it is new, else only the pixels showing
// what changed, and the text over it again. Returns the number of
// rectangles of the window that changed, in `updated`.
int draw_shrunk(Presenter& p, SDL_Surface* surface, const vga::PixelTarget& target, vga::PixelFormat layout,
                const vga::Framebuffer& screen, const vga::Damage& damage, const char* text, SDL_Rect* updated) {
  const SDL_Rect place = shrunk_place(target.width, target.height);
  const vga::Size size{place.w, place.h};
  const vga::PixelTarget picture = vga::pixel_target_part(target, place.x, place.y, place.w, place.h);
  const vga::Rect box = text_box(text, place.w, place.h);
  if (p.redraw || !p.shrunk || size.width != p.small_size.width || size.height != p.small_size.height) {
    SDL_FillRect(surface, nullptr, 0);  // the border: black
    vga::downscale(screen.pixels, screen.palette, layout, picture);
    vga::shown_take_whole(p.shown, screen);
    if (!vga::rect_empty(box)) vga::overlay_text(picture, TEXT_MARGIN, TEXT_MARGIN, text, INK, PAPER);
    p.small_size = size;
    p.text_box = box;
    updated[0] = SDL_Rect{0, 0, target.width, target.height};
    return 1;
  }
  vga::collect_changes(screen, damage, SHRUNK_WASTE, p.shown, p.changes);
  vga::merge_changes(p.changes, vga::change_waste(SURFACE_RECT_PIXELS, size.width), p.sent);
  auto draw = [&](const vga::Rect& part) { vga::downscale_into(screen.pixels, screen.palette, layout, picture, part); };
  int count = 0;
  auto send = [&](const vga::Rect& part) {
    if (vga::rect_empty(part)) return;
    updated[count++] =
        SDL_Rect{place.x + part.left, place.y + part.top, part.right - part.left, part.bottom - part.top};
  };
  for (int i = 0; i < p.changes.count; ++i) draw(vga::shrunk_rect(p.changes.rects[i], size));
  for (int i = 0; i < p.sent.count; ++i) send(vga::shrunk_rect(p.sent.rects[i], size));
  // What the last text covered is the picture's again.
  const vga::Rect again = vga::rect_union(p.text_box, box);
  draw(again);
  send(again);
  if (!vga::rect_empty(box)) vga::overlay_text(picture, TEXT_MARGIN, TEXT_MARGIN, text, INK, PAPER);
  p.text_box = box;
  return count;
}

// The text, drawn at the screen's size, then scaled as the picture is.
void scale_text(Presenter& p, const char* text, const vga::Rect& box, const vga::Placement& placement,
                const vga::PixelTarget& target) {
  const std::int32_t width = box.right - box.left;
  vga::overlay_text(vga::PixelTarget{p.text_pixels, width, width, box.bottom - box.top}, 0, 0, text, INK, PAPER);
  vga::scale_pixels(p.text_pixels, width, box, placement, target);
}

// The window's exposed areas, sent again from the surface, which holds the
// whole picture as last shown; after the count rectangles of updated.
int add_exposed_rects(const Presenter& p, const SDL_Surface* surface, SDL_Rect* updated, int count) {
  const vga::Rect whole{0, 0, surface->w, surface->h};
  for (int i = 0; i < p.exposed_count; ++i) {
    const vga::Rect r = vga::rect_within(p.exposed[i], whole);
    if (!vga::rect_empty(r)) updated[count++] = SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  return count;
}

bool show_surface(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage, const char* text) {
  // After a resize SDL makes the surface anew, its pixels undefined.
  SDL_Surface* surface = SDL_GetWindowSurface(p.window);
  vga::PixelFormat layout;
  if (surface == nullptr || !surface_layout(surface, layout)) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const vga::PixelTarget target = target_of(surface->pixels, surface->pitch, surface->w, surface->h);
  if (surface->w < vga::WIDTH || surface->h < vga::HEIGHT) {
    SDL_Rect updated[vga::CHANGE_RECTS + 1 + EXPOSED_AREAS];
    int count = draw_shrunk(p, surface, target, layout, screen, damage, text, updated);
    count = add_exposed_rects(p, surface, updated, count);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    p.shrunk = true;
    p.redraw = false;
    return count == 0 || SDL_UpdateWindowSurfaceRects(p.window, updated, count) == 0;
  }
  if (p.shrunk) p.redraw = true;
  p.shrunk = false;
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, layout, colours);
  const vga::Placement placement = vga::place_screen(surface->w, surface->h);
  const vga::Rect box = text_box(text, vga::WIDTH, vga::HEIGHT);
  if (p.redraw) {
    SDL_FillRect(surface, nullptr, 0);  // the border: black
    vga::scale_rect(screen, colours, vga::Rect{0, 0, vga::WIDTH, vga::HEIGHT}, placement, target);
    vga::shown_take_whole(p.shown, screen);
    if (!vga::rect_empty(box)) scale_text(p, text, box, placement, target);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    p.text_box = box;
    p.redraw = false;
    return SDL_UpdateWindowSurface(p.window) == 0;
  }
  const std::int32_t shown_width = vga::WIDTH * placement.factor;
  vga::collect_changes(screen, damage, vga::change_waste(DRAWN_RECT_PIXELS, shown_width), p.shown, p.changes);
  vga::merge_changes(p.changes, vga::change_waste(SURFACE_RECT_PIXELS, shown_width), p.sent);
  SDL_Rect updated[vga::CHANGE_RECTS + 1 + EXPOSED_AREAS];
  int count = 0;
  auto send = [&](const vga::Rect& rect) {
    const vga::Rect r = vga::scaled_rect(placement, rect, target);
    if (!vga::rect_empty(r)) updated[count++] = SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  };
  for (int i = 0; i < p.changes.count; ++i) vga::scale_rect(screen, colours, p.changes.rects[i], placement, target);
  for (int i = 0; i < p.sent.count; ++i) send(p.sent.rects[i]);
  // The text over it: what the last text covered is the screen's again.
  const vga::Rect again = vga::rect_union(p.text_box, box);
  if (!vga::rect_empty(again)) {
    vga::scale_rect(screen, colours, again, placement, target);
    send(again);
  }
  if (!vga::rect_empty(box)) scale_text(p, text, box, placement, target);
  p.text_box = box;
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  count = add_exposed_rects(p, surface, updated, count);
  return count == 0 || SDL_UpdateWindowSurfaceRects(p.window, updated, count) == 0;
}

}  // namespace

bool present_way_asked(const char* value, PresentWay& way) {
  way = PresentWay::DETECT;
  if (value == nullptr || *value == '\0') return true;
  if (SDL_strcmp(value, "gpu") == 0) way = PresentWay::GPU;
  if (SDL_strcmp(value, "surface") == 0) way = PresentWay::SURFACE;
  if (SDL_strcmp(value, "x11") == 0) way = PresentWay::X11;
  return way != PresentWay::DETECT;
}

bool presenter_open(Presenter& p, SDL_Window* window, bool vsync) {
  p = Presenter{};
  p.window = window;
  p.redraw = true;
  // On X11 each Expose says which area to paint again.
  p.x11_window = x11::window_id(window);
  if (p.x11_window != 0) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  PresentWay asked;
  const char* value = SDL_getenv("LUMIVEX_PRESENT");
  if (!present_way_asked(value, asked)) {
    std::fprintf(stderr, "lumivex: LUMIVEX_PRESENT=%s is not gpu, surface or x11; choosing the way itself\n", value);
  }
  // Before the window has a surface: SDL would otherwise back it with a
  // texture of its own renderer, OpenGL on X11, whatever that runs on.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  if (asked == PresentWay::GPU) {
    if (open_gpu(p, vsync)) return true;
    std::fprintf(stderr, "lumivex: LUMIVEX_PRESENT=gpu: no renderer (%s); using another way\n", SDL_GetError());
  }
  if (asked != PresentWay::SURFACE && open_x11(p)) {
    p.way = PresentWay::X11;
    p.vsync = false;
    return true;
  }
  if (asked == PresentWay::X11) {
    std::fprintf(stderr,
                 "lumivex: LUMIVEX_PRESENT=x11: not an X11 window of 24-bit colour; using the window surface\n");
  }
  if (open_surface(p)) return true;
  if (asked == PresentWay::SURFACE || asked == PresentWay::X11) {
    std::fprintf(stderr, "lumivex: LUMIVEX_PRESENT=%s: no window surface (%s); using SDL's renderer\n", value,
                 SDL_GetError());
  }
  return asked != PresentWay::GPU && open_gpu(p, vsync);
}

void presenter_close(Presenter& p) {
  if (p.small_texture != nullptr) SDL_DestroyTexture(p.small_texture);
  if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
  if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
  if (p.way == PresentWay::X11) close_x11(p);
  p.small_texture = nullptr;
  p.texture = nullptr;
  p.renderer = nullptr;
  p.way = PresentWay::DETECT;
}

bool presenter_show(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage, const char* text) {
  bool shown = false;
  if (p.way == PresentWay::GPU) shown = show_gpu(p, screen, damage, text);
  if (p.way == PresentWay::SURFACE) shown = show_surface(p, screen, damage, text);
  if (p.way == PresentWay::X11) shown = show_x11(p, screen, text);
  // What the window shows is not known: next time, everything.
  if (!shown) p.redraw = true;
  p.exposed_count = 0;
  return shown;
}

void presenter_event(Presenter& p, const SDL_Event& event) {
  int x = 0;
  int y = 0;
  x11::Size size;
  if (event.type == SDL_WINDOWEVENT) {
    const Uint8 what = event.window.event;
    if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_SHOWN || what == SDL_WINDOWEVENT_RESTORED) {
      p.redraw = true;
    } else if (what == SDL_WINDOWEVENT_EXPOSED && p.x11_window == 0) {
      int width = 0;
      int height = 0;
      SDL_GetWindowSize(p.window, &width, &height);
      add_exposed(p, vga::Rect{0, 0, width, height});
    }
  } else if (x11::window_exposed(event, p.x11_window, x, y, size)) {
    add_exposed(p, vga::Rect{x, y, x + size.width, y + size.height});
  } else if (event.type == SDL_RENDER_TARGETS_RESET) {
    p.redraw = true;
  } else if (event.type == SDL_RENDER_DEVICE_RESET && p.renderer != nullptr) {
    // The textures are gone with the device.
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    if (p.small_texture != nullptr) SDL_DestroyTexture(p.small_texture);
    p.small_texture = nullptr;
    p.texture =
        SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, vga::WIDTH, vga::HEIGHT);
    p.redraw = true;
  }
}

}  // namespace sdl
