// The GIF writer: decoded back and composed as a viewer does, every image
// must show exactly the screen it was made from, with images after the first
// kept to the rectangle that changed.
#include "tools/record/gif_writer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "anim/main_flow.hpp"
#include "platform/headless/headless_backend.hpp"
#include "platform/vga/colors.hpp"
#include "tests/recorder/gif_decode.hpp"
#include "tools/record/options.hpp"

namespace {

using giftest::Decoded;
using giftest::MemoryFile;
using vga::Framebuffer;

// Two calls give identical screens, index 0 everywhere under the default palette, so a test only
// has to state how its screens differ.
std::unique_ptr<Framebuffer> blank_screen() {
  auto screen = std::make_unique<Framebuffer>();
  std::memset(screen->pixels, 0, sizeof screen->pixels);
  for (int i = 0; i < vga::COLORS; ++i) screen->palette[i] = vga::DEFAULT_COLORS[i];
  screen->graphics = true;
  return screen;
}

// Does no range check: x, y and index must lie within the screen and the palette.
void set_pixel(Framebuffer& screen, int x, int y, int index) {
  screen.pixels[y * vga::WIDTH + x] = static_cast<std::uint8_t>(index);
}

// Writes the screens as one GIF and decodes it, keeping every canvas.
Decoded write_and_decode(const std::vector<const Framebuffer*>& screens, int delay = 2) {
  MemoryFile file;
  recorder::GifWriter writer;
  // The delay is in hundredths of a second, the unit of the GIF format.
  EXPECT_TRUE(recorder::gif_open(writer, file.stream, delay));
  for (const Framebuffer* screen : screens) EXPECT_TRUE(recorder::gif_add_screen(writer, *screen));
  // The writer is closed before the bytes are taken so that the file is complete; the stream
  // itself must still be open, since bytes() flushes it.
  EXPECT_TRUE(recorder::gif_close(writer));
  Decoded decoded = giftest::decode(file.bytes(), true);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
  // function has to return one.
  EXPECT_TRUE(decoded.ok) << decoded.error;
  return decoded;
}

// In screen pixels; width and height count pixels, so a single pixel is 1 by 1.
struct Rect {
  int left, top, width, height;
};

struct ChangeCase {
  const char* name;
  // Gets two identical blank screens and draws the difference; what both should show has to be
  // drawn on both.
  std::function<void(Framebuffer& before, Framebuffer& after)> make;
  Rect second_image;  // the rectangle the second image must cover
};

// A second screen after a first: what changed decides the second image.
const ChangeCase CHANGE_CASES[] = {
    {"nothing changed: one pixel, redrawn as it is",
     [](Framebuffer& before, Framebuffer& after) {
       // Drawn alike on both screens, so the expected rectangle is at the origin and not at this
       // pixel.
       set_pixel(before, 100, 100, 5);
       set_pixel(after, 100, 100, 5);
     },
     {0, 0, 1, 1}},
    {"one pixel's index", [](Framebuffer&, Framebuffer& after) { set_pixel(after, 321, 123, 9); }, {321, 123, 1, 1}},
    {"a colour no pixel shows: one pixel carrying the new palette",
     [](Framebuffer& before, Framebuffer& after) {
       // The screens show only indices 0 and 3, so recolouring 7 changes nothing visible. The
       // single pixel is there because a palette travels with an image.
       set_pixel(before, 5, 5, 3);
       set_pixel(after, 5, 5, 3);
       after.palette[7] = 0x00010203;
     },
     {0, 0, 1, 1}},
    {"a colour shown at two far pixels whose index stays",
     [](Framebuffer& before, Framebuffer& after) {
       // The indices are equal on both screens and only the palette differs, so comparing pixel
       // bytes alone would miss the change. The rectangle spans both pixels of index 3: 600 - 10 +
       // 1 = 591 wide and 400 - 20 + 1 = 381 high. The pixel of index 4 lies inside it but keeps
       // its colour.
       for (Framebuffer* s : {&before, &after}) {
         set_pixel(*s, 10, 20, 3);
         set_pixel(*s, 600, 400, 3);
         set_pixel(*s, 300, 200, 4);
       }
       after.palette[3] = 0x003F0000;
     },
     {10, 20, 591, 381}},
    {"a colour changed and a pixel drawn in it",
     [](Framebuffer& before, Framebuffer& after) {
       // Two kinds of change in one rectangle: (50, 60) keeps its index and is recoloured, (70,
       // 80) gets a new index. From 50 to 70 and from 60 to 80 is 21 pixels each way.
       set_pixel(before, 50, 60, 2);
       set_pixel(after, 50, 60, 2);
       set_pixel(after, 70, 80, 2);
       after.palette[2] = 0x00112233;
     },
     {50, 60, 21, 21}},
    {"index changed to one of the same colour",
     [](Framebuffer& before, Framebuffer& after) {
       // Indices 4 and 6 share one colour on both screens, so a viewer sees no difference. The
       // expected rectangle is still at the pixel whose index changed, not at the origin as when
       // nothing changed.
       before.palette[6] = after.palette[6] = before.palette[4];
       set_pixel(before, 200, 300, 4);
       set_pixel(after, 200, 300, 6);
     },
     {200, 300, 1, 1}},
    {"every index among the changed pixels: nothing left to be transparent",
     [](Framebuffer& before, Framebuffer& after) {
       // Sixteen neighbouring pixels each move to the next index, the last from 15 back to 0, so
       // the new row uses all 16 indices and none is free to mark unchanged pixels.
       for (int i = 0; i < vga::COLORS; ++i) {
         set_pixel(before, 10 + i, 10, i);
         set_pixel(after, 10 + i, 10, (i + 1) % vga::COLORS);
       }
       // Unchanged and outside the row, it must neither widen the rectangle nor get lost.
       set_pixel(before, 5, 12, 7);
       set_pixel(after, 5, 12, 7);
     },
     {10, 10, 16, 1}},
    {"the whole screen",
     [](Framebuffer&, Framebuffer& after) {
       for (int y = 0; y < vga::HEIGHT; ++y) {
         // The pattern leaves some pixels at index 0, such as (0, 0), but every edge has changed
         // ones: (1, 0) gets 7, (0, 1) gets 3, (639, 0) gets 9 and (0, 479) gets 13. The rectangle
         // therefore reaches all four sides.
         for (int x = 0; x < vga::WIDTH; ++x) set_pixel(after, x, y, (x * 7 + y * 3) % vga::COLORS);
       }
     },
     {0, 0, vga::WIDTH, vga::HEIGHT}},
};

// Each case is written as before, after, before. The first image must cover the screen, the second
// exactly the listed rectangle, and all three composed canvases must match their screens; the
// third image's rectangle is left open.
TEST(GifWriter, ChangedRectangleAndExactColours) {
  for (const ChangeCase& c : CHANGE_CASES) {
    SCOPED_TRACE(c.name);
    auto before = blank_screen();
    auto after = blank_screen();
    c.make(*before, *after);
    // A third screen back to the first proves the canvas was tracked right.
    const Decoded decoded = write_and_decode({before.get(), after.get(), before.get()});
    // ASSERT, because the lines below index the images without a check.
    ASSERT_EQ(decoded.images.size(), 3u);
    const GifImageDesc& first = decoded.images[0].desc;
    EXPECT_EQ(first.Left, 0);
    EXPECT_EQ(first.Top, 0);
    EXPECT_EQ(first.Width, vga::WIDTH);
    EXPECT_EQ(first.Height, vga::HEIGHT);
    const GifImageDesc& second = decoded.images[1].desc;
    EXPECT_EQ(second.Left, c.second_image.left);
    EXPECT_EQ(second.Top, c.second_image.top);
    EXPECT_EQ(second.Width, c.second_image.width);
    EXPECT_EQ(second.Height, c.second_image.height);
    const Framebuffer* shown[] = {before.get(), after.get(), before.get()};
    for (int k = 0; k < 3; ++k) {
      // Compared inside EXPECT_TRUE so that a mismatch names the image instead of printing pixel
      // values.
      EXPECT_TRUE(decoded.frames[k] == giftest::rgb_of(*shown[k])) << "image " << k;
    }
  }
}

// The local colour table of every image is the palette loaded at that moment.
TEST(GifWriter, EachImageCarriesItsPalette) {
  auto a = blank_screen();
  auto b = blank_screen();
  // Index 0 fills the whole screen and index 15 appears nowhere, so the table has to carry both a
  // visible change and an unseen one.
  b->palette[0] = 0x00030201;
  b->palette[15] = 0x003F0000;
  const Decoded decoded = write_and_decode({a.get(), b.get()});
  ASSERT_EQ(decoded.images.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const Framebuffer& screen = k == 0 ? *a : *b;
    ASSERT_EQ(decoded.images[k].colors.size(), 16u);
    for (int i = 0; i < vga::COLORS; ++i) {
      const std::uint32_t v = screen.palette[i];
      const std::uint32_t want =
          (std::uint32_t{vga::red_of(v)} << 16) | (std::uint32_t{vga::green_of(v)} << 8) | vga::blue_of(v);
      EXPECT_EQ(decoded.images[k].colors[i], want) << "image " << k << " index " << i;
    }
  }
  // With no global table, a missing local one cannot be covered up by decode's fallback.
  EXPECT_FALSE(decoded.has_global_colors);
}

TEST(GifWriter, KeepsOneScreenInEvery) {
  struct Case {
    int frames, every;
    std::vector<int> kept;
  };
  // With 10 frames and every 3, the kept ones are 3, 6 and 9, and the tenth is dropped. A run
  // shorter than the interval keeps its last frame (2 of 2 at every 5), and a run of 0 frames
  // keeps the screen at 0, so a GIF always gets an image.
  const Case cases[] = {
      {5, 1, {1, 2, 3, 4, 5}}, {10, 3, {3, 6, 9}}, {9, 3, {3, 6, 9}}, {2, 5, {2}}, {0, 1, {0}}, {0, 4, {0}},
  };
  for (const Case& c : cases) {
    std::vector<int> kept;
    // Starts at 0, the screen before any frame is done, which must be kept only when the run has
    // no frames.
    for (int done = 0; done <= c.frames; ++done) {
      if (recorder::gif_keeps(done, c.frames, c.every)) kept.push_back(done);
    }
    EXPECT_EQ(kept, c.kept) << c.frames << " frames, every " << c.every;
  }
}

TEST(GifWriter, ParsesEvery) {
  const struct {
    const char* value;
    bool ok;
    // Both ends of the range are tried: 1 and 32767 pass, 0 and 32768 fail. It is compared only
    // for accepted values.
    int every;
  } cases[] = {{"1", true, 1},    {"7", true, 7},   {"32767", true, 32767}, {"0", false, 0},    {"-2", false, 0},
               {"abc", false, 0}, {"3x", false, 0}, {"", false, 0},         {"32768", false, 0}};
  for (const auto& c : cases) {
    const char* argv[] = {"lumivex-record", "--every", c.value};
    recorder::Options options;
    std::string error;
    EXPECT_EQ(recorder::parse_options(3, argv, options, error), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(options.every, c.every);
    } else {
      // A rejected value must give a message that names the option and fits on one line.
      EXPECT_NE(error.find("--every"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
}

// A recorded run: every image against the screen it was made from.
struct RunCapture {
  // Borrowed from record_run and used only by capture_frame while the run is going on.
  recorder::GifWriter* writer;
  std::int32_t frames;
  std::int32_t every;
  std::vector<std::uint64_t> hashes;  // of each kept screen's RGB
  // The frame number of each entry in hashes, so a mismatch can be reported by frame and not by
  // image.
  std::vector<std::int32_t> kept;
};

// The run's frame hook. The hash is taken from the live screen at the moment it is handed to the
// writer, so hashes, kept and the images in the file line up by position.
void capture_frame(const Framebuffer& screen, std::int32_t frames_done, void* context) {
  auto& capture = *static_cast<RunCapture*>(context);
  if (!recorder::gif_keeps(frames_done, capture.frames, capture.every)) return;
  capture.hashes.push_back(giftest::hash_of(giftest::rgb_of(screen)));
  capture.kept.push_back(frames_done);
  recorder::gif_add_screen(*capture.writer, screen);
}

struct RunResult {
  Decoded decoded;
  RunCapture capture;
  std::size_t bytes;
};

RunResult record_run(std::uint16_t seed, std::int32_t frames, std::int32_t every) {
  MemoryFile file;
  recorder::GifWriter writer;
  // The delay grows with the interval so that a thinned recording plays at the same speed: the
  // tests expect 2 for every frame and 14 for one in 7.
  EXPECT_TRUE(recorder::gif_open(writer, file.stream, recorder::gif_delay_for(every)));
  RunResult result{{}, RunCapture{&writer, frames, every, {}, {}}, 0};
  headless::Script script;
  script.clock = seed;
  script.frames = frames;
  script.on_frame = capture_frame;
  // Points into result, which therefore has to exist before the run and stay in place until it
  // ends.
  script.hook_context = &result.capture;
  EXPECT_EQ(headless::run(script, anim::main_flow), 0);
  EXPECT_TRUE(recorder::gif_close(writer));
  const std::vector<std::uint8_t> bytes = file.bytes();
  result.bytes = bytes.size();
  // Only hashes are kept, to be matched with those capture_frame took.
  result.decoded = giftest::decode(bytes, false);
  return result;
}

// An ASSERT here ends this function only, not the test that called it.
void expect_run_exact(const RunResult& run, int delay) {
  const Decoded& decoded = run.decoded;
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, vga::WIDTH);
  EXPECT_EQ(decoded.height, vga::HEIGHT);
  EXPECT_TRUE(decoded.loops_forever);
  // The loop indexes both lists with k, so their lengths have to agree first.
  ASSERT_EQ(decoded.images.size(), run.capture.hashes.size());
  for (std::size_t k = 0; k < decoded.images.size(); ++k) {
    const GraphicsControlBlock& control = decoded.images[k].control;
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << "image " << k;
    EXPECT_EQ(control.DelayTime, delay) << "image " << k;
    EXPECT_EQ(decoded.images[k].colors.size(), 16u) << "image " << k;
    // Stops at the first wrong canvas: later images paint over it, so one error would repeat
    // through the rest of the run.
    ASSERT_EQ(decoded.frame_hashes[k], run.capture.hashes[k]) << "the image of frame " << run.capture.kept[k];
  }
}

// The run the README shows: 600 frames, the title recoloured at frames 57,
// 117, ..., the trail full from frame 50; the file stays under 4 MiB.
TEST(GifWriter, RecordedRunDecodesToEveryScreen) {
  const RunResult run = record_run(7, 600, 1);
  // Every frame from 1 to 600 is kept; the screen at 0 is not.
  ASSERT_EQ(run.capture.kept.size(), 600u);
  EXPECT_EQ(run.capture.kept.front(), 1);
  EXPECT_EQ(run.capture.kept.back(), 600);
  expect_run_exact(run, 2);
  EXPECT_LT(run.bytes, 4u << 20);
  // Images after the first redraw only what changed: on average well under
  // the whole screen.
  double area = 0;
  // Starts at 1 because the first image covers the whole screen and would raise the average.
  for (std::size_t k = 1; k < run.decoded.images.size(); ++k) {
    area += double(run.decoded.images[k].desc.Width) * run.decoded.images[k].desc.Height;
  }
  // The limit is 0.9 * 307,200 = 276,480 pixels, averaged over the 599 later images.
  EXPECT_LT(area / (run.decoded.images.size() - 1), 0.9 * vga::WIDTH * vga::HEIGHT);
}

TEST(GifWriter, RecordedRunKeepsOneFrameInEvery) {
  const RunResult run = record_run(1234, 130, 7);
  // 130 / 7 gives 18 whole intervals, the last ending at frame 126; frames 127 to 130 are left
  // out.
  ASSERT_EQ(run.capture.kept.size(), 18u);
  EXPECT_EQ(run.capture.kept.front(), 7);
  EXPECT_EQ(run.capture.kept.back(), 126);
  expect_run_exact(run, 14);
}

}  // namespace
