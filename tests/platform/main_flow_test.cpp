// The whole program on the headless backend: its paths, its output and the
// order of its display calls, frame by frame.
#include "anim/main_flow.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.hpp"
#include "platform/vga/font_8x16.hpp"

namespace {

// Both texts are compared exactly. This one has no newline because puts adds it; FAREWELL carries
// its own, so puts leaves an empty line after it.
const char NO_VGA[] = "Sorry, this program requres a VGA graphics card.";
const char FAREWELL[] = "Thank you for using Lumivex.  I hope you enjoyed this program!\n";

struct ProgramRun {
  int status;
  std::string output;
  std::vector<std::string> trace;
};

// Closes the file as well, so each stream can be read just once. The rewind is needed because the
// run leaves the position at the end of what it wrote.
std::string read_all(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Empty lines in the middle are kept, but a final newline adds no extra entry.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs the program once with its calls and its printed text going to separate temporary files,
// which are read and closed only after the run has returned. With frames at 0 a key is already
// waiting at the first test.
ProgramRun run_program(std::int32_t frames, std::int32_t clock = 1234, bool has_display = true) {
  headless::Script script;
  script.has_display = has_display;
  script.clock = clock;
  script.frames = frames;
  script.trace = std::tmpfile();
  script.output = std::tmpfile();
  ProgramRun run;
  run.status = headless::run(script, anim::main_flow);
  EXPECT_TRUE(headless::writes_ok());
  run.output = read_all(script.output);
  run.trace = lines_of(read_all(script.trace));
  return run;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> without_comments(const std::vector<std::string>& trace) {
  std::vector<std::string> out;
  for (const std::string& line : trace) {
    if (!starts_with(line, "#")) out.push_back(line);
  }
  return out;
}

TEST(MainFlowTest, WithoutTheGraphicsModeOneMessageAndStatusOne) {
  const ProgramRun run = run_program(100, 1234, false);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, std::string(NO_VGA) + "\n");
  EXPECT_EQ(run.trace, (std::vector<std::string>{"set_video_mode 18", std::string("puts \"") + NO_VGA + "\""}));
  EXPECT_FALSE(headless::snapshot_taken());
}

TEST(MainFlowTest, AKeyAlreadyWaitingShowsOnlyTheTitleThenSaysFarewell) {
  const ProgramRun run = run_program(0);
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> out = lines_of(run.output);
  // Four puts calls make five lines, since the farewell's own newline gives the empty second one.
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0] + "\n", FAREWELL);
  EXPECT_EQ(out[1], "");
  EXPECT_FALSE(out[2].empty());
  EXPECT_NE(out[2][0], ' ');
  for (int i : {3, 4}) {
    EXPECT_TRUE(starts_with(out[i], "        ")) << out[i];
    EXPECT_NE(out[i][8], ' ') << out[i];
  }

  const std::vector<std::string> trace = without_comments(run.trace);
  // Five calls up to the byline, sixteen palette loads, then the return to the old mode and four
  // puts.
  ASSERT_EQ(trace.size(), 5u + 16u + 5u);
  EXPECT_EQ(trace[0], "set_video_mode 18");
  EXPECT_EQ(trace[1], "set_text_position 12 35");
  EXPECT_EQ(trace[2], "out_text \"Lumivex 1.0\"");
  EXPECT_EQ(trace[3], "set_text_position 14 30");
  ASSERT_TRUE(starts_with(trace[4], "out_text \""));
  EXPECT_EQ(trace[4].size(), std::string("out_text \"\"").size() + 20) << "the byline is 20 characters";
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(starts_with(trace[5 + i], "remap_palette " + std::to_string(i) + " "));
  EXPECT_EQ(trace[5], "remap_palette 0 0x00000000");
  EXPECT_EQ(trace[6], "remap_palette 1 0x003f3f3f");
  EXPECT_EQ(trace[21], "set_video_mode -1");
  // The trace writes a newline as a backslash and an n, which keeps each call on one line.
  EXPECT_EQ(trace[22], "puts \"Thank you for using Lumivex.  I hope you enjoyed this program!\\n\"");

  // The screen holds the title and byline in index 15 and nothing else.
  ASSERT_TRUE(headless::snapshot_taken());
  const vga::Framebuffer& screen = headless::snapshot();
  EXPECT_EQ(screen.palette[0], 0u);
  EXPECT_EQ(screen.palette[1], 0x003F3F3Fu);
  const char title[] = "Lumivex 1.0";
  for (int y = 0; y < vga::HEIGHT; ++y) {
    for (int x = 0; x < vga::WIDTH; ++x) {
      // Pixel to one-based text cell: y 176 gives row 12 and x 272 gives column 35.
      const int row = y / 16 + 1, column = x / 8 + 1;
      const std::uint8_t p = screen.pixels[y * vga::WIDTH + x];
      // The title's 11 characters fill columns 35 to 45 and are compared with the font dot by dot.
      // The byline's 20 fill columns 30 to 49 of row 14, where only the colours are checked.
      if (row == 12 && column >= 35 && column <= 45) {
        const int glyph = title[column - 35] - vga::FONT_FIRST;
        const bool set = vga::FONT_8X16[glyph][y % 16] & (0x80 >> (x % 8));
        ASSERT_EQ(p, set ? 15 : 0) << x << "," << y;
      } else if (!(row == 14 && column >= 30 && column <= 49)) {
        ASSERT_EQ(p, 0) << x << "," << y;
      } else {
        ASSERT_TRUE(p == 0 || p == 15);
      }
    }
  }
}

// One frame of the trace: the calls between its "# frame" comment and the next.
std::vector<std::vector<std::string>> frames_of(const std::vector<std::string>& trace) {
  // Calls before the first frame comment are dropped, and so are the closing mode change and
  // messages, which would otherwise be counted in the last frame. The frame numbers must run from
  // 1 without a gap.
  std::vector<std::vector<std::string>> frames;
  for (const std::string& line : trace) {
    if (starts_with(line, "# frame ")) {
      EXPECT_EQ(line, "# frame " + std::to_string(frames.size() + 1));
      frames.emplace_back();
    } else if (!frames.empty() && line != "set_video_mode -1" && !starts_with(line, "puts ")) {
      frames.back().push_back(line);
    }
  }
  return frames;
}

// Skips the call's name and reads integers until something else comes: "move_to 12 34" gives 12
// and 34.
std::vector<int> numbers_of(const std::string& call) {
  std::vector<int> out;
  std::istringstream in(call.substr(call.find(' ') + 1));
  for (int v; in >> v;) out.push_back(v);
  return out;
}

// Signed difference of one palette channel; both bytes become int before the subtraction, which
// would wrap round if done unsigned.
int channel_step(std::uint32_t a, std::uint32_t b, int shift) {
  return static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
}

// Walks through each frame's calls with a cursor, so a missing, extra or misplaced call fails at
// the frame where it happens.
TEST(MainFlowTest, FramesRecolourDrawMirroredCopiesAndEraseInOrder) {
  const int frame_count = 200;
  const ProgramRun run = run_program(frame_count, 4321);
  const auto frames = frames_of(run.trace);
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(frame_count));

  // Follows the palette as the program loads it, starting from the sixteen remap calls at trace
  // entries 5 to 20.
  std::uint32_t loaded[16];
  for (int i = 0; i < 16; ++i)
    loaded[i] = std::stoul(run.trace[5 + i].substr(run.trace[5 + i].rfind(' ')), nullptr, 16);

  for (int n = 1; n <= frame_count; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    const std::vector<std::string>& f = frames[n - 1];
    // Each index lasts four frames and 0 is left out as the background: frame 1 gives 1, frame 5
    // gives 2, frame 57 gives 15 and frame 61 gives 1 again.
    const int index = ((n - 1) / 4) % 15 + 1;
    std::size_t at = 0;
    if ((n - 1) % 4 == 0) {
      // The index is re-derived one step from the index drawn just before.
      ASSERT_TRUE(starts_with(f[at], "remap_palette " + std::to_string(index) + " "));
      const std::uint32_t value = std::stoul(f[at].substr(f[at].rfind(' ')), nullptr, 16);
      // Index 1 follows 15 in the cycle, so it steps from that register; in frame 1 this is still
      // the value loaded at the start.
      const std::uint32_t source = loaded[index > 1 ? index - 1 : 15];
      EXPECT_EQ(value >> 24, 0u);
      for (int shift : {0, 8, 16}) {
        const int level = (value >> shift) & 0xFF;
        EXPECT_GE(level, 7);
        EXPECT_LE(level, 63);
        EXPECT_LE(std::abs(channel_step(value, source, shift)), 7);
      }
      // Stored only after the comparison, because the next index steps from this new value.
      loaded[index] = value;
      ++at;
    }
    ASSERT_EQ(f[at++], "set_color " + std::to_string(index));
    // Four copies: as it is, left-right, top-bottom, both ways.
    std::vector<std::vector<int>> copy;
    for (int c = 0; c < 4; ++c) {
      ASSERT_TRUE(starts_with(f[at], "move_to "));
      ASSERT_TRUE(starts_with(f[at + 1], "line_to "));
      std::vector<int> a = numbers_of(f[at]), b = numbers_of(f[at + 1]);
      copy.push_back({a[0], a[1], b[0], b[1]});
      at += 2;
    }
    const std::vector<int>& p = copy[0];
    EXPECT_EQ(copy[1], (std::vector<int>{639 - p[0], p[1], 639 - p[2], p[3]}));
    EXPECT_EQ(copy[2], (std::vector<int>{p[0], 479 - p[1], p[2], 479 - p[3]}));
    EXPECT_EQ(copy[3], (std::vector<int>{639 - p[0], 479 - p[1], 639 - p[2], 479 - p[3]}));
    // Up to 49 lines stay on screen: frame 50 draws its own and then erases that of frame 1, which
    // is frames[0].
    if (n >= 50) {
      // The line of frame n - 49, drawn again in the background colour.
      ASSERT_EQ(f[at++], "set_color 0");
      const std::vector<std::string>& old = frames[n - 50];
      // Skips the old frame's set_color, and its remap_palette too if it had one: for n = 50 the
      // old frame is 1, which did, so its lines begin at 2; for n = 51 they begin at 1.
      const std::size_t old_at = ((n - 50) % 4 == 0) ? 2 : 1;
      // Four move_to and line_to pairs. They must repeat the same ends in the same order, since
      // lines round half steps toward their start and a reversed one could leave pixels lit.
      for (int k = 0; k < 8; ++k) ASSERT_EQ(f[at++], old[old_at + k]);
    }
    ASSERT_EQ(at, f.size());
  }
  EXPECT_EQ(run.trace.back(), "puts \"        c/o The Lumivex Project, 1 Example Street, Exampletown\"");
}

TEST(MainFlowTest, TheRunDependsOnTheClocksLowSixteenBitsAlone) {
  const ProgramRun base = run_program(120, 1234);
  // Adding or taking away multiples of 65536 leaves the low sixteen bits at 1234, even where the
  // clock becomes negative.
  EXPECT_EQ(run_program(120, 1234 + 65536).trace, base.trace);
  EXPECT_EQ(run_program(120, 1234 - 7 * 65536).trace, base.trace);
  EXPECT_NE(run_program(120, 1235).trace, base.trace);
}

TEST(MainFlowTest, TheScreenIsFourFoldSymmetricAwayFromTheTitle) {
  run_program(300, 999);
  const vga::Framebuffer& screen = headless::snapshot();
  // Text rows 12 to 14 cover y 176 to 223, and their top-bottom mirror is 256 to 303. Both bands
  // are left out, as the text has no mirrored copy.
  auto near_title = [](int y) { return (y >= 176 && y < 224) || (y >= 256 && y < 304); };
  bool used[16] = {};
  for (int y = 0; y < vga::HEIGHT; ++y) {
    for (int x = 0; x < vga::WIDTH; ++x) {
      const std::uint8_t p = screen.pixels[y * vga::WIDTH + x];
      // Recorded before the title bands are skipped, so the colour count covers the whole screen.
      used[p] = true;
      if (near_title(y)) continue;
      ASSERT_EQ(p, screen.pixels[y * vga::WIDTH + (639 - x)]) << x << "," << y;
      ASSERT_EQ(p, screen.pixels[(479 - y) * vga::WIDTH + x]) << x << "," << y;
    }
  }
  int colours = 0;
  for (bool u : used) colours += u;
  // Frames 252 to 300 are still shown, which use indices 3 to 15. Asking for 12 colours leaves
  // room for some being drawn over.
  EXPECT_GE(colours, 12) << "49 lines over 13 cycle indices, and the background";
}

}  // namespace
