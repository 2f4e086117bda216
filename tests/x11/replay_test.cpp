// The animation through host_backend, as the desktop port runs it, with the
// host functions played by the test and the x11 way's record watching the
// drawing (x11::replay_watch): the frame done again from the record shows
// the screen exactly. At every present but the first the record is
// lines_only; its segments' runs (their pixels but those a segment found in
// its colour already) drawn again in order over what was shown, then the
// pixels of the recoloured registers in the cells the record gives for them,
// give every pixel's index and colour, whether or not segments and text
// mark damage as well. So does a shrunk picture (a preview)
// brought up to date pixel by pixel: the shown pixels x11::ShrunkMarks finds
// over the frame's segments and recoloured pixels, made again, leave it as
// shrinking the whole screen.
#include "platform/x11/replay.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/present/downscale.hpp"
#include "platform/x11/runs.hpp"
#include "platform/x11/shrunk_marks.hpp"

namespace {

struct Presents {
  std::int32_t frames_wanted = 0;
  std::int32_t presents = 0;
  x11::Replay replay;
  std::vector<std::uint32_t> shown = std::vector<std::uint32_t>(vga::WIDTH * vga::HEIGHT, 0xFFFFFFFFu);
  std::vector<std::uint8_t> shown_indices = std::vector<std::uint8_t>(vga::WIDTH * vga::HEIGHT, 0xFF);
  bool first_lines_only = true;   // the record of the first present was lines_only
  std::int32_t lines_only = 0;    // presents whose record was lines_only
  std::int64_t replay_wrong = 0;  // pixels the frame done again got wrong
  std::int32_t first_wrong_present = -1;
};

// What the x11 way shows after a lines_only present: the segments' runs
// drawn over what it showed, in their order, each in its register's colour
// now; then the pixels of the recoloured registers' cells whose index is a
// recoloured register. Returns the pixels whose index or colour differs from
// the screen's.
std::int64_t replay_wrong(const Presents& p, const vga::Framebuffer& screen) {
  const x11::Replay& record = p.replay;
  std::vector<std::uint8_t> indices = p.shown_indices;
  std::vector<std::uint32_t> colours = p.shown;
  struct Painted {
    std::vector<std::uint8_t>& indices;
    std::vector<std::uint32_t>& colours;
    const vga::Framebuffer& screen;
  } painted{indices, colours, screen};
  const auto paint = [](void* context, const x11::Run& run) {
    Painted& r = *static_cast<Painted*>(context);
    for (std::int32_t y = run.y; y < run.y + run.height; ++y) {
      for (std::int32_t x = run.x; x < run.x + run.width; ++x) {
        r.indices[y * vga::WIDTH + x] = run.index;
        r.colours[y * vga::WIDTH + x] = r.screen.palette[run.index];
      }
    }
  };
  for (int i = 0; i < record.line_count; ++i) x11::line_runs(record, record.lines[i], x11::RunSink{paint, &painted});
  std::int64_t wrong = 0;
  for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
    const std::uint8_t index = screen.pixels[i] & 0x0F;
    const std::int32_t c = i % vga::WIDTH / vga::DAMAGE_CELL_WIDTH;
    const std::uint64_t word = record.recoloured_cells[i / vga::WIDTH / vga::DAMAGE_CELL_HEIGHT][c / 64];
    if (((word >> (c % 64)) & 1) != 0 && ((record.recoloured >> index) & 1) != 0) {
      indices[i] = index;
      colours[i] = screen.palette[index];
    }
    if (indices[i] != index || colours[i] != screen.palette[index]) ++wrong;
  }
  return wrong;
}

// A preview kept up to date from the record alone.
struct ShrunkReplay {
  vga::Shrink shrink;
  x11::ShrunkMarks marks;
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

void replay_shrunk(ShrunkReplay& r, const vga::Framebuffer& screen, const x11::Replay& record, std::int32_t present,
                   bool last) {
  const vga::Size size = r.shrink.size;
  if (present == 0 || !record.lines_only) {
    r.picture = shrunk_whole(screen, size);
    return;
  }
  r.screen = &screen;
  vga::shrink_colours(r.shrink, screen.palette);
  x11::shrunk_marks_add(r.marks, screen, record);
  x11::shrunk_marks_take(r.marks, remake_pixel, &r);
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

bool present(const vga::Framebuffer& screen, const vga::Damage&) {
  Presents& p = *presents;
  if (p.presents == 0) p.first_lines_only = p.replay.lines_only;
  if (p.presents > 0 && p.replay.lines_only) {
    ++p.lines_only;
    const std::int64_t wrong = replay_wrong(p, screen);
    if (wrong > 0 && p.first_wrong_present < 0) p.first_wrong_present = p.presents;
    p.replay_wrong += wrong;
  }
  for (int i = 0; i < PREVIEW_COUNT; ++i)
    replay_shrunk(previews[i], screen, p.replay, p.presents, p.presents == p.frames_wanted);
  x11::replay_clear(p.replay);
  for (std::int32_t i = 0; i < vga::WIDTH * vga::HEIGHT; ++i) {
    p.shown_indices[i] = screen.pixels[i] & 0x0F;
    p.shown[i] = screen.palette[screen.pixels[i] & 0x0F];
  }
  if (++p.presents > p.frames_wanted) host_backend::key_typed(keys::ConsoleKey{1, {'a', 0}});
  return true;
}

}  // namespace host

namespace {

TEST(X11Replay, TheFrameDoneAgainFromTheRecordIsTheScreen) {
  const struct {
    std::uint16_t seed;
    bool damage_unused;
  } cases[] = {{7, true}, {16219, true}, {4660, false}};
  for (const auto& [seed, damage_unused] : cases) {
    auto run = std::make_unique<Presents>();
    run->frames_wanted = 700;  // the palette cycles and the trail is full
    presents = run.get();
    auto shrunk = std::make_unique<ShrunkReplay[]>(PREVIEW_COUNT);
    for (int i = 0; i < PREVIEW_COUNT; ++i) {
      vga::shrink_size(shrunk[i].shrink, PREVIEWS[i]);
      x11::shrunk_marks_size(shrunk[i].marks, PREVIEWS[i]);
    }
    previews = shrunk.get();
    x11::replay_watch(run->replay, damage_unused);
    host_backend::fix_seed(seed);
    EXPECT_EQ(anim::main_flow(), 0);
    x11::replay_unwatch();
    presents = nullptr;
    previews = nullptr;
    EXPECT_EQ(run->presents, 701) << "seed " << seed;
    EXPECT_FALSE(run->first_lines_only) << "seed " << seed << ": the title and the new screen are no segments";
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
