// The animation through host_backend, as a windowed port runs it, with the
// host functions played by the test: at every present, each pixel whose
// colour differs from the screen last presented lies in the damage passed
// along, over runs of several seeds; the first present shows the whole
// screen; and the damage covers a small part of the screen per frame. The
// changes a port sends (vga::collect_changes, as a window at twice the
// screen's size takes them) also hold every changed pixel, in a fraction of
// the damage's area. And a port that does the frame again on its display
// (the x11 way) shows the screen exactly: when the damage is lines_only,
// which it is at every present but the first, its segments' runs (their
// pixels but those a segment left as they were) drawn again in order over
// what was shown, then the pixels of the recoloured registers in
// the cells the damage gives for them, give every pixel's index and colour.
// So does a shrunk picture (a preview) brought up to date pixel by pixel:
// the shown pixels vga::ShrunkMarks finds over the frame's segments and
// recoloured pixels, made again, leave it as shrinking the whole screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/present/changes.hpp"
#include "platform/present/runs.hpp"
#include "platform/present/shrunk_marks.hpp"

namespace {

struct Presents {
  std::int32_t frames_wanted = 0;
  std::int32_t presents = 0;
  std::int64_t pixels_outside = 0;   // changed, but outside the damage
  std::int64_t covered = 0;          // pixels the rectangles cover, all presents but the first
  std::int64_t changes_outside = 0;  // changed, but outside the changes sent
  std::int64_t changes_covered = 0;  // pixels the changes cover, all presents but the first
  vga::ShownScreen changes_shown;
  vga::Changes changes;
  bool first_whole = false;
  std::vector<std::uint32_t> shown = std::vector<std::uint32_t>(vga::WIDTH * vga::HEIGHT, 0xFFFFFFFFu);
  std::vector<std::uint8_t> shown_indices = std::vector<std::uint8_t>(vga::WIDTH * vga::HEIGHT, 0xFF);
  std::int32_t lines_only = 0;    // presents whose damage was lines_only
  std::int64_t replay_wrong = 0;  // pixels the frame done again got wrong
  std::int32_t first_wrong_present = -1;
};

// What a port that does the frame again shows after a lines_only present:
// the segments' runs drawn over what it showed, in their order, each in its
// register's colour now; then the pixels of the recoloured registers' cells
// whose index is a recoloured register. Returns the pixels whose index or colour differs
// from the screen's.
std::int64_t replay_wrong(const Presents& p, const vga::Framebuffer& screen, const vga::Damage& damage) {
  std::vector<std::uint8_t> indices = p.shown_indices;
  std::vector<std::uint32_t> colours = p.shown;
  struct Replay {
    std::vector<std::uint8_t>& indices;
    std::vector<std::uint32_t>& colours;
    const vga::Framebuffer& screen;
  } replay{indices, colours, screen};
  // As a port does it: each segment's runs, which leave out the pixels it
  // left as they were.
  const auto paint = [](void* context, const vga::Run& run) {
    Replay& r = *static_cast<Replay*>(context);
    for (std::int32_t y = run.y; y < run.y + run.height; ++y) {
      for (std::int32_t x = run.x; x < run.x + run.width; ++x) {
        r.indices[y * vga::WIDTH + x] = run.index;
        r.colours[y * vga::WIDTH + x] = r.screen.palette[run.index];
      }
    }
  };
  for (int i = 0; i < damage.line_count; ++i) vga::line_runs(damage.lines[i], vga::RunSink{paint, &replay});
  std::int64_t wrong = 0;
  for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
    const std::uint8_t index = screen.pixels[i] & 0x0F;
    const std::int32_t c = i % vga::WIDTH / vga::DAMAGE_CELL_WIDTH;
    const std::uint64_t word = damage.recoloured_cells[i / vga::WIDTH / vga::DAMAGE_CELL_HEIGHT][c / 64];
    if (((word >> (c % 64)) & 1) != 0 && ((damage.recoloured >> index) & 1) != 0) {
      indices[i] = index;
      colours[i] = screen.palette[index];
    }
    if (indices[i] != index || colours[i] != screen.palette[index]) ++wrong;
  }
  return wrong;
}

// A preview kept up to date from the damage alone.
struct ShrunkReplay {
  vga::Shrink shrink;
  vga::ShrunkMarks marks;
  const vga::Framebuffer* screen;
  std::vector<std::uint32_t> picture;
  std::int64_t wrong = 0;  // pixels that differ from the whole screen shrunk, over the presents compared
  std::int32_t compared = 0;
  std::int32_t first_wrong_present = -1;
};

// Presents at which the preview is compared with the whole screen shrunk
// (and the last): often enough that a pixel left behind is seen.
constexpr std::int32_t COMPARE_EVERY = 10;

std::vector<std::uint32_t> shrunk_whole(const vga::Framebuffer& screen, const vga::Size& size) {
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(size.width) * size.height);
  vga::downscale(screen.pixels, screen.palette, vga::PixelFormat::XRGB8888,
                 vga::PixelTarget{picture.data(), size.width, size.width, size.height});
  return picture;
}

void remake_pixel(void* context, std::int32_t x, std::int32_t y) {
  ShrunkReplay& r = *static_cast<ShrunkReplay*>(context);
  r.picture[y * r.shrink.size.width + x] =
      vga::shrink_pixel(r.shrink, r.screen->pixels, vga::PixelFormat::XRGB8888, x, y);
}

void replay_shrunk(ShrunkReplay& r, const vga::Framebuffer& screen, const vga::Damage& damage, std::int32_t present,
                   bool last) {
  const vga::Size size = r.shrink.size;
  if (present == 0 || !damage.lines_only) {
    r.picture = shrunk_whole(screen, size);
    return;
  }
  r.screen = &screen;
  vga::shrink_colours(r.shrink, screen.palette);
  vga::shrunk_marks_add(r.marks, screen, damage);
  vga::shrunk_marks_take(r.marks, remake_pixel, &r);
  if (present % COMPARE_EVERY != 0 && !last) return;
  const std::vector<std::uint32_t> expected = shrunk_whole(screen, size);
  std::int64_t wrong = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) wrong += r.picture[i] != expected[i];
  if (wrong > 0 && r.first_wrong_present < 0) r.first_wrong_present = present;
  r.wrong += wrong;
  ++r.compared;
}

// The preview sizes the shrunk pictures are kept at: the usual one, and
// ones where a shown pixel covers parts of screen pixels.
constexpr vga::Size PREVIEWS[] = {{320, 240}, {267, 200}, {423, 317}};
constexpr int PREVIEW_COUNT = sizeof(PREVIEWS) / sizeof(PREVIEWS[0]);

Presents* presents = nullptr;
ShrunkReplay* previews = nullptr;  // PREVIEW_COUNT of them

}  // namespace

namespace host {

bool open_display() { return true; }
void close_display() {}
void wait_frame() {}

bool present(const vga::Framebuffer& screen, const vga::Damage& damage) {
  Presents& p = *presents;
  std::vector<bool> inside(vga::WIDTH * vga::HEIGHT, false);
  std::int64_t area = 0;
  for (int i = 0; i < damage.count; ++i) {
    const vga::Rect& r = damage.rects[i];
    area += static_cast<std::int64_t>(r.right - r.left) * (r.bottom - r.top);
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      for (std::int32_t x = r.left; x < r.right; ++x) inside[y * vga::WIDTH + x] = true;
    }
  }
  // The first present is shown whole, as a port does with a new window.
  std::vector<bool> sent(vga::WIDTH * vga::HEIGHT, p.presents == 0);
  std::int64_t sent_area = 0;
  if (p.presents == 0) {
    vga::shown_take_whole(p.changes_shown, screen);
  } else {
    vga::collect_changes(screen, damage, vga::change_waste(1024, 2 * vga::WIDTH), p.changes_shown, p.changes);
  }
  for (int i = 0; p.presents > 0 && i < p.changes.count; ++i) {
    const vga::Rect& r = p.changes.rects[i];
    sent_area += static_cast<std::int64_t>(r.right - r.left) * (r.bottom - r.top);
    for (std::int32_t y = r.top; y < r.bottom; ++y) {
      for (std::int32_t x = r.left; x < r.right; ++x) sent[y * vga::WIDTH + x] = true;
    }
  }
  if (p.presents > 0 && damage.lines_only) {
    ++p.lines_only;
    const std::int64_t wrong = replay_wrong(p, screen, damage);
    if (wrong > 0 && p.first_wrong_present < 0) p.first_wrong_present = p.presents;
    p.replay_wrong += wrong;
  }
  for (int i = 0; i < PREVIEW_COUNT; ++i)
    replay_shrunk(previews[i], screen, damage, p.presents, p.presents == p.frames_wanted);
  for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
    p.shown_indices[i] = screen.pixels[i] & 0x0F;
    const std::uint32_t colour = screen.palette[screen.pixels[i] & 0x0F];
    if (colour != p.shown[i] && !inside[i]) ++p.pixels_outside;
    if (colour != p.shown[i] && !sent[i]) ++p.changes_outside;
    p.shown[i] = colour;
  }
  if (p.presents == 0) {
    p.first_whole = damage.count == 1 && area == std::int64_t{vga::WIDTH} * vga::HEIGHT && !damage.lines_only;
  } else {
    p.covered += area;
    p.changes_covered += sent_area;
  }
  if (++p.presents > p.frames_wanted) host_backend::key_typed(keys::ConsoleKey{1, {'a', 0}});
  return true;
}

void poll_keys() {}
bool wait_keys() { return true; }
std::int32_t clock_seconds() { return 0; }
bool write_output(const char*, std::int32_t) { return true; }
void end_process(std::int32_t) { std::abort(); }

}  // namespace host

namespace {

TEST(DamagePresent, EveryChangeIsInsideTheDamageAndTheDamageIsSmall) {
  for (std::uint16_t seed : {7, 16219, 4660}) {
    auto run = std::make_unique<Presents>();
    run->frames_wanted = 700;  // the palette cycles and the trail is full
    presents = run.get();
    auto shrunk = std::make_unique<ShrunkReplay[]>(PREVIEW_COUNT);
    for (int i = 0; i < PREVIEW_COUNT; ++i) {
      vga::shrink_size(shrunk[i].shrink, PREVIEWS[i]);
      vga::shrunk_marks_size(shrunk[i].marks, PREVIEWS[i]);
    }
    previews = shrunk.get();
    host_backend::fix_seed(seed);
    EXPECT_EQ(anim::main_flow(), 0);
    presents = nullptr;
    previews = nullptr;
    EXPECT_EQ(run->presents, 701) << "seed " << seed;
    EXPECT_TRUE(run->first_whole) << "seed " << seed;
    EXPECT_EQ(run->pixels_outside, 0) << "seed " << seed;
    const double share = double(run->covered) / double(run->presents - 1) / (vga::WIDTH * vga::HEIGHT);
    EXPECT_LT(share, 0.35) << "seed " << seed << ": a frame's damage covers " << share << " of the screen";
    EXPECT_EQ(run->changes_outside, 0) << "seed " << seed;
    const double sent = double(run->changes_covered) / double(run->covered);
    EXPECT_LT(sent, 0.6) << "seed " << seed << ": the changes cover " << sent << " of the damage";
    EXPECT_EQ(run->lines_only, run->presents - 1) << "seed " << seed << ": presents done again from the segments";
    EXPECT_EQ(run->replay_wrong, 0) << "seed " << seed << ": pixels wrong when the frame is done again, first at "
                                    << "present " << run->first_wrong_present;
    for (int i = 0; i < PREVIEW_COUNT; ++i) {
      const ShrunkReplay& r = shrunk[i];
      EXPECT_EQ(r.compared, 700 / COMPARE_EVERY) << "seed " << seed;
      EXPECT_EQ(r.wrong, 0) << "seed " << seed << ", shrunk to " << r.shrink.size.width << "x" << r.shrink.size.height
                            << ": pixels wrong, first at present " << r.first_wrong_present;
    }
  }
}

}  // namespace
