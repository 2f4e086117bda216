// Benchmark helper: a black window for a screen saver hack to draw into, as a
// daemon makes one, that says when its first pixel other than black shows and
// counts the frames drawn into it.
//
// Usage: peer_window WIDTH HEIGHT FRAMEBUFFER. DISPLAY names an Xvfb started
// with -fbdir and FRAMEBUFFER is its screen's file there (DIR/Xvfb_screen0,
// the screen in XWD format, which the server draws into). Makes a mapped
// window at (0, 0) with a black background and prints its id (0x hex) and a
// newline.
//
// First pixel: the X DAMAGE extension says where something was drawn; those
// places are read in the frame buffer itself (no request to the server, which
// goes on drawing meanwhile), smallest first and a slice at a time, so that a
// large clear to black never holds up a drawn line behind it. When a pixel
// that is not black is seen it prints "first NS", NS being CLOCK_MONOTONIC in
// nanoseconds at that moment, and stops following.
//
// Frames: "count" on standard input starts counting, "frames" prints
// "frames N NS" (the frames since "count", and when) and stops. A frame is a
// burst of drawing into the window: the damage's "not empty any more" event,
// after which the damage is emptied again. Both ask the server only for the
// counting's own event and request, and only while it counts.
//
// It ends at the end of its standard input (its window goes with it), or with
// "gone" when the server goes away first.
#include <X11/XWDFile.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The screen's pixels as the X server holds them, 32 bits each.
struct FrameBuffer {
  const unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  long stride = 0;  // bytes from one row to the next
};

std::uint32_t big_endian(const unsigned char* at) {
  return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

// Maps Xvfb's screen file read-only; the header's fields are most significant
// byte first, the pixels in the server's own order.
bool map_frame_buffer(const char* path, FrameBuffer& fb) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat info {};
  void* map = MAP_FAILED;
  if (fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sz_XWDheader)) {
    map = mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
  }
  close(fd);
  if (map == MAP_FAILED) return false;
  const auto* bytes = static_cast<const unsigned char*>(map);
  auto field = [bytes](std::size_t offset) { return big_endian(bytes + offset); };
  const std::uint32_t header_size = field(offsetof(XWDFileHeader, header_size));
  const std::uint32_t colours = field(offsetof(XWDFileHeader, ncolors));
  fb.width = static_cast<int>(field(offsetof(XWDFileHeader, pixmap_width)));
  fb.height = static_cast<int>(field(offsetof(XWDFileHeader, pixmap_height)));
  fb.stride = static_cast<long>(field(offsetof(XWDFileHeader, bytes_per_line)));
  const std::size_t start = header_size + std::size_t{colours} * sz_XWDColor;
  if (field(offsetof(XWDFileHeader, file_version)) != XWD_FILE_VERSION ||
      field(offsetof(XWDFileHeader, bits_per_pixel)) != 32 ||
      start + static_cast<std::size_t>(fb.stride) * static_cast<std::size_t>(fb.height) >
          static_cast<std::size_t>(info.st_size)) {
    return false;
  }
  fb.pixels = bytes + start;
  return true;
}

// A drawn place not yet looked at, in screen pixels (the window is at 0, 0).
struct Area {
  int x, y, width, height;
};

// Rows looked at in one go: about 64 Ki pixels, some tens of microseconds.
int rows_per_slice(int width) { return std::max(1, 65536 / std::max(1, width)); }

bool lit(const FrameBuffer& fb, const Area& area, int rows) {
  for (int y = area.y; y < area.y + rows; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(fb.pixels + y * fb.stride) + area.x;
    std::uint32_t any = 0;
    for (int x = 0; x < area.width; ++x) any |= row[x];
    if ((any & 0xFFFFFF) != 0) return true;
  }
  return false;
}

// Looks at one slice of the smallest area waiting; true when it held a pixel
// that is not black.
bool look_at_next(const FrameBuffer& fb, std::vector<Area>& waiting) {
  auto smallest = std::min_element(waiting.begin(), waiting.end(), [](const Area& a, const Area& b) {
    return static_cast<long>(a.width) * a.height < static_cast<long>(b.width) * b.height;
  });
  Area& area = *smallest;
  const int rows = std::min(area.height, rows_per_slice(area.width));
  if (lit(fb, area, rows)) return true;
  area.y += rows;
  area.height -= rows;
  if (area.height == 0) waiting.erase(smallest);
  return false;
}

int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: peer_window WIDTH HEIGHT FRAMEBUFFER\n");
    return 2;
  }
  FrameBuffer fb;
  if (!map_frame_buffer(argv[3], fb)) {
    std::fprintf(stderr, "peer_window: %s is not a 32-bit Xvfb screen file\n", argv[3]);
    return 1;
  }
  Display* display = XOpenDisplay(nullptr);
  int damage_event = 0;
  int damage_error = 0;
  if (display == nullptr || !XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "peer_window: no display with the DAMAGE extension\n");
    return 1;
  }
  XSetErrorHandler(ignore_error);
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = BlackPixel(display, screen);
  const int width = std::min(std::atoi(argv[1]), fb.width);
  const int height = std::min(std::atoi(argv[2]), fb.height);
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel, &attributes);
  XMapWindow(display, window);
  Damage drawn = XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);
  // Mapping the window drew its black background.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
  std::printf("0x%lx\n", static_cast<unsigned long>(window));
  std::fflush(stdout);

  std::vector<Area> waiting;
  Damage frames = 0;
  long long counted = 0;
  std::string input;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != damage_event + XDamageNotify) continue;
      const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
      if (notify.damage == frames) {
        ++counted;
        XDamageSubtract(display, frames, None, None);
      } else if (notify.damage == drawn && drawn != 0) {
        const int x0 = std::max(0, static_cast<int>(notify.area.x));
        const int y0 = std::max(0, static_cast<int>(notify.area.y));
        const int x1 = std::min(width, notify.area.x + notify.area.width);
        const int y1 = std::min(height, notify.area.y + notify.area.height);
        if (x0 < x1 && y0 < y1) waiting.push_back({x0, y0, x1 - x0, y1 - y0});
      }
    }
    if (!waiting.empty()) {
      if (look_at_next(fb, waiting)) {
        std::printf("first %lld\n", now_ns());
        std::fflush(stdout);
        XDamageDestroy(display, drawn);
        drawn = 0;
        waiting.clear();
      }
      fds[0].revents = fds[1].revents = 0;
      if (poll(fds, 2, 0) <= 0) continue;  // nothing new: go on looking
    } else {
      XFlush(display);
      if (poll(fds, 2, -1) < 0) continue;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[64];
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      if (got <= 0) break;
      input.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        const std::string command = input.substr(0, end);
        if (command == "count" && frames == 0) {
          frames = XDamageCreate(display, window, XDamageReportNonEmpty);
          counted = 0;
        } else if (command == "frames" && frames != 0) {
          std::printf("frames %lld %lld\n", counted, now_ns());
          std::fflush(stdout);
          XDamageDestroy(display, frames);
          frames = 0;
        }
      }
    }
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
      std::printf("gone\n");
      return 1;
    }
  }
  XCloseDisplay(display);
  return 0;
}
