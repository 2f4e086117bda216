// The X server's own fills (platform/x11/paint.hpp) in a window on an Xvfb of the
// test's own: rectangles by slot and points by colour, past every batch's
// limit, read back from the server pixel by pixel.
#include "platform/x11/paint.hpp"

// Before Xlib, whose macro None would replace the name of one of its types.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void pause_briefly() {
  const timespec step{0, 10 * 1000 * 1000};
  nanosleep(&step, nullptr);
}

// An Xvfb with one 640x480 screen of 24 bits, on the display number it
// chooses and reports through a pipe; ended by its pid.
struct XServer {
  pid_t pid = -1;

  // The DISPLAY value naming it, or "" with why in error.
  std::string start(std::string& error) {
    int fds[2];
    if (pipe(fds) != 0) {
      error = "no pipe";
      return "";
    }
    char fd_text[16];
    std::snprintf(fd_text, sizeof fd_text, "%d", fds[1]);
    const pid_t test = getpid();
    pid = fork();
    if (pid == 0) {
      // Ended with the test even when it dies without its TearDown (a
      // sanitizer's report ends it at once).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != test) _exit(1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      close(fds[0]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd_text, "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (pid > 0 && (number.empty() || number.back() != '\n')) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd ready{fds[0], POLLIN, 0};
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
        error = "Xvfb did not report its display in 20 s";
        break;
      }
      char chunk[16];
      const ssize_t got = read(fds[0], chunk, sizeof chunk);
      if (got <= 0) {
        error = "Xvfb ended before reporting its display (is it installed?)";
        break;
      }
      number.append(chunk, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (pid < 0) error = "no fork";
    if (!error.empty()) return "";
    number.pop_back();
    return ":" + number;
  }

  void stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      pause_briefly();
    }
    pid = -1;
  }

  ~XServer() { stop(); }
};

constexpr int WIDTH = 400;
constexpr int HEIGHT = 300;

// What the window should show, painted as the requests are made.
struct Picture {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(WIDTH * HEIGHT, 0);

  void rect(int x, int y, int width, int height, std::uint32_t xrgb) {
    for (int row = y; row < y + height && row < HEIGHT; ++row) {
      for (int column = x; column < x + width && column < WIDTH; ++column) pixels[row * WIDTH + column] = xrgb;
    }
  }
};

class X11Paint : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    const std::string display = server.start(error);
    ASSERT_TRUE(error.empty()) << error;
    x_display = XOpenDisplay(display.c_str());
    ASSERT_NE(x_display, nullptr) << "cannot open " << display;
    x_window = XCreateSimpleWindow(x_display, DefaultRootWindow(x_display), 0, 0, WIDTH, HEIGHT, 0, 0, 0);
    XMapWindow(x_display, x_window);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      ASSERT_NE(XGetWindowAttributes(x_display, x_window, &attributes), 0);
      if (attributes.map_state == IsViewable) break;
      ASSERT_LT(Clock::now(), deadline) << "the window was not shown in 10 s";
      pause_briefly();
    }
    ASSERT_TRUE(x11::paint_open(x_display, x_window)) << "a window on a 24-bit Xvfb could not be painted";
    painting = true;
  }

  void TearDown() override {
    if (painting) x11::paint_close();
    if (x_display != nullptr) XCloseDisplay(x_display);
    server.stop();
  }

  // The window's pixels as the server holds them, each 0x00RRGGBB through
  // the visual's masks.
  std::vector<std::uint32_t> read_back() {
    XSync(x_display, False);
    XImage* image = XGetImage(x_display, x_window, 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
    std::vector<std::uint32_t> shown;
    if (image == nullptr) return shown;
    const Visual* visual = attributes.visual;
    const unsigned long masks[] = {visual->red_mask, visual->green_mask, visual->blue_mask};
    for (int y = 0; y < HEIGHT; ++y) {
      for (int x = 0; x < WIDTH; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        std::uint32_t xrgb = 0;
        for (unsigned long mask : masks) {
          int shift = 0;
          while (((mask >> shift) & 1) == 0) ++shift;
          xrgb = xrgb << 8 | static_cast<std::uint32_t>((pixel & mask) >> shift);
        }
        shown.push_back(xrgb);
      }
    }
    XDestroyImage(image);
    return shown;
  }

  XServer server;
  bool painting = false;
  Display* x_display = nullptr;
  Window x_window = 0;
  XWindowAttributes attributes{};
};

TEST_F(X11Paint, RectanglesAndPointsShowAsGatheredPastEveryBatch) {
  Picture want;
  std::uint32_t slot_colour[x11::PAINT_COLOURS];
  for (int slot = 0; slot < x11::PAINT_COLOURS; ++slot) {
    slot_colour[slot] = 0x102030u + 0x0B0907u * static_cast<std::uint32_t>(slot);
    x11::paint_colour(slot, slot_colour[slot]);
  }
  const auto rect = [&](int slot, int x, int y, int width, int height) {
    x11::paint_rect(slot, x, y, width, height);
    want.rect(x, y, width, height, slot_colour[slot]);
  };
  const auto colour = [&](int slot, std::uint32_t xrgb) {
    x11::paint_colour(slot, xrgb);
    slot_colour[slot] = xrgb;
  };

  // The background, then rectangles over it: no two of different colours
  // overlap between two sends.
  rect(0, 0, 0, WIDTH, HEIGHT);
  x11::paint_send();
  // Two of slot 3 keep their colour when it changes after they are gathered.
  rect(3, 10, 10, 50, 30);
  rect(3, 300, 20, 40, 40);
  colour(3, 0xC04010);
  rect(3, 300, 80, 40, 40);
  // 700 of slot 9, more than a request holds, its colour changed after 600.
  for (int i = 0; i < 700; ++i) {
    if (i == 600) colour(9, 0x20E0A0);
    rect(9, 200 + 3 * (i % 35), 150 + 3 * (i / 35), 2, 2);
  }
  // One of every slot, in the colour it has now.
  for (int slot = 0; slot < x11::PAINT_COLOURS; ++slot) rect(slot, 10 + 20 * slot, 260, 15, 20);
  x11::paint_send();

  // 6000 points, each at a pixel of its own in a 100x60 block over part of
  // slot 3's first rectangle: the first 4500 of 200 colours, so that the
  // points fill up before the colours do, the others of 700, so that the
  // colours fill up several times.
  std::uint32_t point_colour[700];
  for (std::uint32_t k = 0; k < 700; ++k) point_colour[k] = ((k + 1) * 0x9E3779u) & 0xFFFFFFu;
  for (int i = 0; i < 6000; ++i) {
    const int at = i * 4099 % 6000;
    const int x = 20 + at % 100;
    const int y = 20 + at / 100;
    const std::uint32_t xrgb = point_colour[i < 4500 ? i % 200 : i % 700];
    x11::paint_point(xrgb, x, y);
    want.rect(x, y, 1, 1, xrgb);
  }
  x11::paint_send();

  // Rectangles over some of the points.
  rect(5, 100, 60, 60, 40);
  rect(0, 60, 40, 10, 10);
  x11::paint_flush();

  const std::vector<std::uint32_t> shown = read_back();
  ASSERT_EQ(shown.size(), want.pixels.size()) << "XGetImage failed";
  int wrong = 0;
  for (int i = 0; i < WIDTH * HEIGHT; ++i) {
    if (shown[i] == want.pixels[i]) continue;
    if (++wrong <= 5) {
      ADD_FAILURE() << "pixel (" << i % WIDTH << ", " << i / WIDTH << ") is 0x" << std::hex << shown[i] << ", not 0x"
                    << want.pixels[i];
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels of " << WIDTH * HEIGHT << " wrong";
}

}  // namespace
