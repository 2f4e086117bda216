// The template port: what its entry point hands the host functions of
// platform/host/host.hpp. A port with nothing to hand over needs no header.
#pragma once
#include <cstdint>

namespace template_port {

struct Settings {
  std::int32_t frames = 600;  // frames run before the key that ends the run is typed
  bool ppm = false;           // write every frame shown to standard output as a binary PPM
};

// Called once, before the main flow opens the display.
void configure(const Settings& settings);

}  // namespace template_port
