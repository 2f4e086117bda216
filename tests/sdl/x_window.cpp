// Test helper: a window for a hack to draw into, as a screen saver daemon or
// its settings dialog makes one.
// Usage: x_window WIDTH HEIGHT; DISPLAY names the server. Makes a mapped
// top-level window at (0, 0) with a black background, prints its id (0x hex)
// and a newline, then takes commands on standard input, one a line, and
// answers each with "ok" once the server has carried it out:
//   resize W H   makes the window W x H
//   destroy      destroys it
// It ends at the end of its input (its window, if any, goes with it).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: x_window WIDTH HEIGHT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_window: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = BlackPixel(display, screen);
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(std::atoi(argv[1])),
                    static_cast<unsigned>(std::atoi(argv[2])), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWBackPixel, &attributes);
  XStoreName(display, window, "x_window");
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("0x%lx\n", static_cast<unsigned long>(window));
  std::fflush(stdout);
  char line[128];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    unsigned width = 0, height = 0;
    if (std::sscanf(line, "resize %u %u", &width, &height) == 2) {
      XResizeWindow(display, window, width, height);
    } else if (std::strncmp(line, "destroy", 7) == 0) {
      XDestroyWindow(display, window);
    } else {
      std::fprintf(stderr, "x_window: unknown command %s", line);
      continue;
    }
    XSync(display, False);
    std::printf("ok\n");
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
