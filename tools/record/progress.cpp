/*
 * Keeps one terminal line up to date by starting each draw with a carriage return. progress_start
 * must come first, since it sets the start time that both the delay and the rate are measured
 * from; updates then draw only when progress_due agrees. The caller passes in the time, so nothing
 * here reads the clock.
 */
#include "tools/record/progress.hpp"

namespace recorder {

namespace {

constexpr auto SHOW_AFTER = std::chrono::seconds(1);
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);
constexpr int BAR_WIDTH = 30;

void draw(const Progress& progress, std::int32_t done, ProgressClock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - progress.start).count();
  const double rate = seconds > 0 ? done / seconds : 0;
  // The product is taken in 64 bits because done * 30 would overflow 32 bits above 71,582,788
  // frames. Division rounds down: 150 of 600 frames fills 7 of 30 cells. A total of zero shows a
  // full bar.
  const int filled =
      progress.total > 0 ? static_cast<int>(static_cast<std::int64_t>(done) * BAR_WIDTH / progress.total) : BAR_WIDTH;
  char bar[BAR_WIDTH + 1];
  for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
  bar[BAR_WIDTH] = '\0';
  std::fprintf(progress.stream, "\r[%s] %d/%d frames, %.0f frames/s ", bar, done, progress.total, rate);
  std::fflush(progress.stream);
}

}  // namespace

void progress_start(Progress& progress, std::FILE* stream, std::int32_t total, ProgressClock::time_point now) {
  progress.stream = stream;
  progress.shown = false;
  progress.total = total;
  progress.start = now;
  progress.last_drawn = now;
}

bool progress_due(const Progress& progress, ProgressClock::time_point now) {
  return progress.stream != nullptr && now - progress.start >= SHOW_AFTER &&
         !(progress.shown && now - progress.last_drawn < REDRAW_EVERY);
}

void progress_update(Progress& progress, std::int32_t done, ProgressClock::time_point now) {
  if (!progress_due(progress, now)) return;
  draw(progress, done, now);
  progress.shown = true;
  progress.last_drawn = now;
}

void progress_finish(Progress& progress, std::int32_t done, ProgressClock::time_point now) {
  // A run too short to have drawn anything leaves the stream untouched, without even a newline.
  if (!progress.shown) return;
  draw(progress, done, now);
  std::fputc('\n', progress.stream);
  progress.shown = false;
}

}  // namespace recorder
