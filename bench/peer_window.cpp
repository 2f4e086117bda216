// Benchmark helper: a black window for a screen saver hack to draw into, as a
// daemon makes one, that says when the first pixel other than black shows.
// Usage: peer_window WIDTH HEIGHT; DISPLAY names the server. Makes a mapped
// window at (0, 0) with a black background, prints its id (0x hex) and a
// newline, then follows what is drawn into it (the X DAMAGE extension) and
// looks at each drawn rectangle; at the first one that holds a pixel not
// black it prints "first NS", NS being CLOCK_MONOTONIC in nanoseconds when
// that rectangle's event came in, and
// stops following. It ends at the end of its standard input (its window goes
// with it), or with "gone" when the server goes away first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A shared-memory image as large as the window, so that reading a large
// rectangle (a clear of the whole window) costs the server a copy rather
// than a transfer over the socket, and the hack under test is not held up.
struct Reader {
  XShmSegmentInfo segment;
  XImage* image;  // null where the server has no MIT-SHM
};

Reader make_reader(Display* display, int width, int height) {
  Reader reader{};
  if (!XShmQueryExtension(display)) return reader;
  const int screen = DefaultScreen(display);
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                  nullptr, &reader.segment, width, height);
  if (image == nullptr) return reader;
  reader.segment.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
  reader.segment.shmaddr = image->data = static_cast<char*>(shmat(reader.segment.shmid, nullptr, 0));
  reader.segment.readOnly = False;
  const bool attached = reader.segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(display, &reader.segment);
  XSync(display, False);
  shmctl(reader.segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  if (attached) reader.image = image;
  return reader;
}

bool any_lit(const XImage* image, int width, int height) {
  bool found = false;
  for (int y = 0; y < height && !found; ++y) {
    if (image->bits_per_pixel == 32) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
      for (int x = 0; x < width && !found; ++x) found = (row[x] & 0xFFFFFF) != 0;
    } else {
      for (int x = 0; x < width && !found; ++x) found = (XGetPixel(const_cast<XImage*>(image), x, y) & 0xFFFFFF) != 0;
    }
  }
  return found;
}

// Whether the drawn rectangle holds a pixel that is not black.
bool shows_something(Display* display, Window window, const Reader& reader, const XRectangle& area) {
  if (reader.image != nullptr && area.x + area.width <= reader.image->width &&
      area.y + area.height <= reader.image->height) {
    XImage part = *reader.image;
    part.width = area.width;
    part.height = area.height;
    return XShmGetImage(display, window, &part, area.x, area.y, AllPlanes) && any_lit(&part, area.width, area.height);
  }
  XImage* image = XGetImage(display, window, area.x, area.y, area.width, area.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const bool found = any_lit(image, image->width, image->height);
  XDestroyImage(image);
  return found;
}

int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: peer_window WIDTH HEIGHT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  int damage_event = 0;
  int damage_error = 0;
  if (display == nullptr || !XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "peer_window: no display with the DAMAGE extension\n");
    return 1;
  }
  // A rectangle read after its window changed size is no error of ours.
  XSetErrorHandler(ignore_error);
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = BlackPixel(display, screen);
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel, &attributes);
  const Reader reader = make_reader(display, width, height);
  XMapWindow(display, window);
  Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);
  // Mapping the window drew its black background.
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
  std::printf("0x%lx\n", static_cast<unsigned long>(window));
  std::fflush(stdout);
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (damage != 0 && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != damage_event + XDamageNotify) continue;
      const long long seen = now_ns();
      const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
      if (!shows_something(display, window, reader, notify.area)) continue;
      std::printf("first %lld\n", seen);
      std::fflush(stdout);
      XDamageDestroy(display, damage);
      XSync(display, False);
      damage = 0;
    }
    if (poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
      std::printf("gone\n");
      return 1;
    }
    // Events the server sends after the damage was given up are not wanted.
    if (damage == 0 && (fds[0].revents & POLLIN) != 0) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
      }
    }
  }
  XCloseDisplay(display);
  return 0;
}
