// Which way the desktop port presents: what LUMIVEX_PRESENT asks for, and
// which renderers count as drawing in software.
#include "platform/sdl/sdl_present.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SdlPresent, TheEnvironmentAsksForAWayOrForNone) {
  struct Case {
    const char* value;
    bool ok;
    sdl::PresentWay way;
  };
  const Case cases[] = {
      {nullptr, true, sdl::PresentWay::DETECT},     {"", true, sdl::PresentWay::DETECT},
      {"gpu", true, sdl::PresentWay::GPU},          {"surface", true, sdl::PresentWay::SURFACE},
      {"GPU", false, sdl::PresentWay::DETECT},      {"surfaces", false, sdl::PresentWay::DETECT},
      {"software", false, sdl::PresentWay::DETECT},
  };
  for (const Case& c : cases) {
    sdl::PresentWay way = sdl::PresentWay::GPU;
    EXPECT_EQ(sdl::present_way_asked(c.value, way), c.ok) << (c.value ? c.value : "(null)");
    EXPECT_EQ(way, c.way) << (c.value ? c.value : "(null)");
  }
}

TEST(SdlPresent, SoftwareRenderersAndRasterisersAreTold) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    const char* gl_renderer;
    bool software;
  };
  const Case cases[] = {
      {"software", SDL_RENDERER_SOFTWARE, nullptr, true},
      {"software", 0, nullptr, true},
      {"opengl", SDL_RENDERER_ACCELERATED, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"opengles2", SDL_RENDERER_ACCELERATED, "softpipe", true},
      {"opengl", SDL_RENDERER_ACCELERATED, "Mesa X11 swrast", true},
      {"opengl", SDL_RENDERER_ACCELERATED, "GDI Generic", true},
      {"opengl", SDL_RENDERER_ACCELERATED, "Apple Software Renderer", true},
      {"opengl", SDL_RENDERER_ACCELERATED, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"opengl", SDL_RENDERER_ACCELERATED, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"opengl", SDL_RENDERER_ACCELERATED, nullptr, false},
      {"direct3d11", SDL_RENDERER_ACCELERATED, nullptr, false},
      {"metal", SDL_RENDERER_ACCELERATED, nullptr, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl::renders_in_software(c.name, c.flags, c.gl_renderer), c.software)
        << c.name << " " << (c.gl_renderer ? c.gl_renderer : "(no GL)");
  }
}

}  // namespace
