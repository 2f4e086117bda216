#include "platform/sdl/sdl_present.hpp"

#include <SDL_opengl.h>

#include <cstdio>

#include "platform/vga/colors.hpp"
#include "platform/vga/scale.hpp"

namespace sdl {

namespace {

// OpenGL implementations that rasterise on the CPU, by their GL_RENDERER
// string: Mesa's (llvmpipe, softpipe, swrast), Windows' own GDI one and
// Apple's.
const char* const SOFTWARE_GL[] = {
    "llvmpipe", "softpipe", "swrast", "Software Rasterizer", "GDI Generic", "Apple Software Renderer"};

// The GL_RENDERER string of the renderer's current OpenGL context; null when
// it has none.
const char* gl_renderer_of(const SDL_RendererInfo& info) {
  if (SDL_strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr) return nullptr;
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  return get_string == nullptr ? nullptr : reinterpret_cast<const char*>(get_string(GL_RENDERER));
}

// ---- gpu: SDL's renderer and a streaming texture ----

bool open_gpu(Presenter& p, bool vsync, bool in_any_case) {
  p.renderer = SDL_CreateRenderer(p.window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (p.renderer == nullptr) return false;
  SDL_RendererInfo info;
  if (!in_any_case && (SDL_GetRendererInfo(p.renderer, &info) != 0 ||
                       renders_in_software(info.name, info.flags, gl_renderer_of(info)))) {
    SDL_DestroyRenderer(p.renderer);
    p.renderer = nullptr;
    return false;
  }
  p.texture =
      SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, vga::WIDTH, vga::HEIGHT);
  if (p.texture == nullptr || SDL_RenderSetLogicalSize(p.renderer, vga::WIDTH, vga::HEIGHT) != 0 ||
      SDL_RenderSetIntegerScale(p.renderer, SDL_TRUE) != 0) {
    presenter_close(p);
    return false;
  }
  p.way = PresentWay::GPU;
  p.vsync = vsync;
  return true;
}

// Writes rect of the screen into the locked texture.
void update_texture(SDL_Texture* texture, const vga::Framebuffer& screen, const std::uint32_t (&colours)[vga::COLORS],
                    const vga::Rect& rect) {
  const SDL_Rect area{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, &area, &locked, &pitch) != 0) return;
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked) + (y - rect.top) * pitch);
    const std::uint8_t* source = screen.pixels + y * vga::WIDTH + rect.left;
    for (std::int32_t x = 0; x < area.w; ++x) row[x] = colours[source[x] & 0x0F];
  }
  SDL_UnlockTexture(texture);
}

void show_gpu(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage) {
  if (p.texture == nullptr) return;
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, vga::PixelFormat::XRGB8888, colours);
  if (p.redraw) {
    update_texture(p.texture, screen, colours, vga::Rect{0, 0, vga::WIDTH, vga::HEIGHT});
  } else {
    for (int i = 0; i < damage.count; ++i) update_texture(p.texture, screen, colours, damage.rects[i]);
  }
  p.redraw = false;
  // The whole window every frame: the presented buffer is not kept.
  SDL_SetRenderDrawColor(p.renderer, 0, 0, 0, 255);
  SDL_RenderClear(p.renderer);
  SDL_RenderCopy(p.renderer, p.texture, nullptr, nullptr);
  SDL_RenderPresent(p.renderer);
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
  p.redraw = true;
  return true;
}

void show_surface(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage) {
  // After a resize SDL makes the surface anew, its pixels undefined.
  SDL_Surface* surface = SDL_GetWindowSurface(p.window);
  vga::PixelFormat layout;
  if (surface == nullptr || !surface_layout(surface, layout)) return;
  if (!p.redraw && damage.count == 0) return;
  std::uint32_t colours[vga::COLORS];
  vga::expand_palette(screen.palette, layout, colours);
  const vga::Placement placement = vga::place_screen(surface->w, surface->h);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const vga::PixelTarget target{static_cast<std::uint32_t*>(surface->pixels), surface->pitch, surface->w, surface->h};
  if (p.redraw) {
    SDL_FillRect(surface, nullptr, 0);  // the border: black
    vga::scale_rect(screen, colours, vga::Rect{0, 0, vga::WIDTH, vga::HEIGHT}, placement, target);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(p.window);
    p.redraw = false;
    return;
  }
  SDL_Rect updated[vga::DAMAGE_RECTS];
  int count = 0;
  for (int i = 0; i < damage.count; ++i) {
    vga::scale_rect(screen, colours, damage.rects[i], placement, target);
    const vga::Rect r = vga::scaled_rect(placement, damage.rects[i], target);
    if (r.left < r.right && r.top < r.bottom)
      updated[count++] = SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (count > 0) SDL_UpdateWindowSurfaceRects(p.window, updated, count);
}

}  // namespace

bool present_way_asked(const char* value, PresentWay& way) {
  way = PresentWay::DETECT;
  if (value == nullptr || *value == '\0') return true;
  if (SDL_strcmp(value, "gpu") == 0) way = PresentWay::GPU;
  if (SDL_strcmp(value, "surface") == 0) way = PresentWay::SURFACE;
  return way != PresentWay::DETECT;
}

bool renders_in_software(const char* renderer_name, std::uint32_t renderer_flags, const char* gl_renderer) {
  if ((renderer_flags & SDL_RENDERER_SOFTWARE) != 0 || SDL_strcmp(renderer_name, "software") == 0) return true;
  if (gl_renderer == nullptr) return false;
  for (const char* name : SOFTWARE_GL) {
    if (SDL_strstr(gl_renderer, name) != nullptr) return true;
  }
  return false;
}

bool presenter_open(Presenter& p, SDL_Window* window, bool vsync) {
  p = Presenter{};
  p.window = window;
  p.redraw = true;
  PresentWay asked;
  const char* value = SDL_getenv("LUMIVEX_PRESENT");
  if (!present_way_asked(value, asked)) {
    std::fprintf(stderr, "lumivex: LUMIVEX_PRESENT=%s is neither gpu nor surface; choosing by the renderer\n", value);
  }
  // Before the window has a surface: SDL would otherwise back it with a
  // texture of its own renderer, OpenGL on X11, whatever that runs on.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  if (asked != PresentWay::SURFACE && open_gpu(p, vsync, asked == PresentWay::GPU)) return true;
  if (asked == PresentWay::GPU) {
    std::fprintf(stderr, "lumivex: LUMIVEX_PRESENT=gpu: no renderer (%s); using the window surface\n", SDL_GetError());
  }
  if (open_surface(p)) return true;
  if (asked == PresentWay::SURFACE) {
    std::fprintf(stderr, "lumivex: LUMIVEX_PRESENT=surface: no window surface (%s); using SDL's renderer\n",
                 SDL_GetError());
  }
  return open_gpu(p, vsync, true);
}

void presenter_close(Presenter& p) {
  if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
  if (p.renderer != nullptr) SDL_DestroyRenderer(p.renderer);
  p.texture = nullptr;
  p.renderer = nullptr;
}

void presenter_show(Presenter& p, const vga::Framebuffer& screen, const vga::Damage& damage) {
  if (p.way == PresentWay::GPU) {
    show_gpu(p, screen, damage);
  } else if (p.way == PresentWay::SURFACE) {
    show_surface(p, screen, damage);
  }
}

void presenter_event(Presenter& p, const SDL_Event& event) {
  if (event.type == SDL_WINDOWEVENT) {
    const Uint8 what = event.window.event;
    if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SHOWN ||
        what == SDL_WINDOWEVENT_RESTORED) {
      p.redraw = true;
    }
  } else if (event.type == SDL_RENDER_TARGETS_RESET) {
    p.redraw = true;
  } else if (event.type == SDL_RENDER_DEVICE_RESET && p.renderer != nullptr) {
    // The textures are gone with the device.
    if (p.texture != nullptr) SDL_DestroyTexture(p.texture);
    p.texture =
        SDL_CreateTexture(p.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, vga::WIDTH, vga::HEIGHT);
    p.redraw = true;
  }
}

}  // namespace sdl
