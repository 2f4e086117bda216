// How the desktop port puts the screen into its window, one of three ways:
// - x11: the X server's own fills (x11_paint.hpp): each frame's segments
//   drawn again as rectangles of their colour at the window's scale, then
//   the pixels of any recoloured register (x11_runs.hpp), from what it saw
//   of the frame's drawing (x11_replay.hpp); nothing is
//   scaled or copied here, and the server fills only what the frame drew,
//   as screen saver hacks draw their lines. A frame that drew anything else
//   paints the whole picture;
// - surface: the window's own pixels (SDL_GetWindowSurface, with SDL's
//   texture framebuffer turned off), the pixels that changed (in few
//   rectangles, present/changes.hpp) expanded and scaled into them here
//   (present/scale.hpp) and only those sent to the display
//   (SDL_UpdateWindowSurfaceRects);
// - gpu: SDL's renderer, the screen expanded into a streaming ARGB8888
//   texture (only the rectangles of what changed), scaled by the largest whole
//   factor on the GPU, centred on black, presented with vsync when asked.
// The x11 way is taken on X11 where the window's visual has 8-bit channels,
// else the surface way wherever SDL gives the window a surface; neither
// needs a graphics driver loaded (under Xvfb, creating an OpenGL context
// alone loads Mesa's software rasteriser, some 100 ms and 70 MB). The gpu
// way where there is no window surface (SDL on Wayland). LUMIVEX_PRESENT=x11,
// surface or gpu takes that way. All show the same pixels; all show a window
// smaller than the screen (a screen saver's preview) the whole screen shrunk
// to fit (present/downscale.hpp; the x11 way paints, each in its own colour,
// the shown pixels over what a frame drew (x11_shrunk_marks.hpp), the
// whole picture and any text through the window surface; the surface way
// shrinks again only what changed), and all can draw a line of text over
// the picture.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/present/changes.hpp"
#include "platform/present/damage.hpp"
#include "platform/present/downscale.hpp"
#include "platform/vga/framebuffer.hpp"
#include "platform/x11/frame.hpp"

namespace sdl {

enum class PresentWay { DETECT, GPU, SURFACE, X11 };

// The most areas of the window exposed between two shows kept apart; more
// are merged.
constexpr int EXPOSED_AREAS = 16;

// The way LUMIVEX_PRESENT's value asks for: "gpu", "surface" or "x11";
// DETECT for none (null or empty). False for any other value.
bool present_way_asked(const char* value, PresentWay& way);

struct Presenter {
  PresentWay way;  // GPU, SURFACE or X11 once open
  SDL_Window* window;
  SDL_Renderer* renderer;                                    // gpu
  SDL_Texture* texture;                                      // gpu: the screen
  SDL_Texture* small_texture;                                // gpu: the screen shrunk, small_size
  bool logical_size;                                         // gpu: the renderer scales the screen itself
  bool vsync;                                                // presents wait for the display's refresh
  bool redraw;                                               // the next present draws everything, not the damage alone
  bool shrunk;                                               // the last present showed the screen shrunk
  vga::Size small_size;                                      // the last shrunk picture's size
  vga::Rect text_box;                                        // the screen pixels the text covered in the last present
  std::uint32_t x11_window;                                  // the window's X id; 0 when not on X11
  int exposed_count;                                         // areas of the window exposed since the last show
  vga::Rect exposed[EXPOSED_AREAS];                          // in window pixels
  std::uint32_t text_pixels[vga::CELL_HEIGHT * vga::WIDTH];  // surface: the text, before it is scaled
  vga::ShownScreen shown;                                    // the screen as the window (or texture) last took it
  vga::Changes changes;                                      // what changed, as it is drawn
  vga::Changes sent;                                         // surface: the same, as it is sent
  x11::Frame frame;                                          // x11: what it keeps between frames
};

// Chooses the way for window and sets it up; vsync is asked of the gpu way
// only. A way asked for that cannot be set up is reported on standard error
// and the other is taken. False when neither works.
bool presenter_open(Presenter& presenter, SDL_Window* window, bool vsync);

void presenter_close(Presenter& presenter);

// Shows the screen: what damage bounds changed since the last show. text,
// unless null or empty, goes over the picture one cell in from its top-left
// corner, white on black, at the picture's scale. False when SDL could not
// take the picture: what the window shows is then not known.
bool presenter_show(Presenter& presenter, const vga::Framebuffer& screen, const vga::Damage& damage, const char* text);

// Takes the events that lose what the window shows: a new window size and
// lost render targets (the next show draws everything), an exposed part of
// the window (the next show paints it again from what it keeps: on X11 the
// area each Expose event gives, elsewhere the whole window).
void presenter_event(Presenter& presenter, const SDL_Event& event);

}  // namespace sdl
