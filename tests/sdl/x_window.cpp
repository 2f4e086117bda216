// Test helper: a window for a hack to draw into, as a screen saver daemon or
// its settings dialog makes one.
// Usage: x_window WIDTH HEIGHT [none]; DISPLAY names the server. Makes a
// mapped top-level window at (0, 0) with a black background (with none, no
// background: what is uncovered stays as it was until its client paints
// it, as in a settings dialog's preview), prints its id (0x hex) and a
// newline, then takes commands on standard input, one a line, and answers
// each with "ok" once the server has carried it out:
//   resize W H       makes the window W x H
//   cover X Y W H    maps a white window of W x H at (X, Y) over it, as
//                    another client would, for a moment, and takes it away
//   destroy          destroys it
// It ends at the end of its input (its window, if any, goes with it).
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  const bool no_background = argc == 4 && std::strcmp(argv[3], "none") == 0;
  if (argc != 3 && !no_background) {
    std::fprintf(stderr, "usage: x_window WIDTH HEIGHT [none]\n");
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
                    no_background ? 0 : CWBackPixel, &attributes);
  XStoreName(display, window, "x_window");
  XMapWindow(display, window);
  XSync(display, False);
  std::printf("0x%lx\n", static_cast<unsigned long>(window));
  std::fflush(stdout);
  char line[128];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    unsigned width = 0, height = 0;
    int x = 0, y = 0;
    if (std::sscanf(line, "cover %d %d %u %u", &x, &y, &width, &height) == 4) {
      XSetWindowAttributes cover = {};
      cover.background_pixel = WhitePixel(display, screen);
      cover.override_redirect = True;
      const Window over = XCreateWindow(display, RootWindow(display, screen), x, y, width, height, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &cover);
      XMapRaised(display, over);
      XSync(display, False);
      const timespec moment{0, 300 * 1000 * 1000};
      nanosleep(&moment, nullptr);
      XDestroyWindow(display, over);
    } else if (std::sscanf(line, "resize %u %u", &width, &height) == 2) {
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
