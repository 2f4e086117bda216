/*
 * Stands in for the platform functions with three file-level variables: a queue of random numbers,
 * a count of draws and a list of call strings. A test fills the queue, runs code that calls into
 * platform, then reads the log and the count back through the fake namespace. The variables
 * outlive a single test, so reset has to run before a test that counts on empty ones.
 */
#include "tests/support/fake_platform.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/platform.hpp"

namespace fake {

namespace {
std::deque<std::int16_t> random_queue;
int draw_count = 0;
std::vector<std::string> call_log;

void log(const std::string& line) { call_log.push_back(line); }
}  // namespace

void reset() {
  random_queue.clear();
  draw_count = 0;
  call_log.clear();
}

void queue_random(std::initializer_list<std::int16_t> values) { random_queue.insert(random_queue.end(), values); }
void queue_random(const std::vector<std::int16_t>& values) {
  random_queue.insert(random_queue.end(), values.begin(), values.end());
}

int draws() { return draw_count; }
const std::vector<std::string>& calls() { return call_log; }

}  // namespace fake

namespace platform {

std::int16_t set_video_mode(std::int16_t mode) {
  fake::log("set_video_mode " + std::to_string(mode));
  return 1;
}

std::int16_t remap_palette(std::int16_t index, std::uint32_t value) {
  char hex[16];
  // Padded to eight digits, so 0x3f is logged as 0x0000003f; with the prefix and the terminator
  // that takes 11 of the 16 bytes.
  std::snprintf(hex, sizeof hex, "0x%08x", value);
  fake::log("remap_palette " + std::to_string(index) + " " + hex);
  return 1;
}

void set_color(std::int16_t index) { fake::log("set_color " + std::to_string(index)); }
void move_to(std::int16_t x, std::int16_t y) { fake::log("move_to " + std::to_string(x) + " " + std::to_string(y)); }
void line_to(std::int16_t x, std::int16_t y) { fake::log("line_to " + std::to_string(x) + " " + std::to_string(y)); }
void set_text_position(std::int16_t row, std::int16_t column) {
  fake::log("set_text_position " + std::to_string(row) + " " + std::to_string(column));
}
void out_text(const char* text) { fake::log(std::string("out_text ") + text); }

std::int16_t rand() {
  // Counted before the queue is checked, so a draw that finds it empty counts too and the failure
  // message gives its number, 1 for the first after a reset.
  ++fake::draw_count;
  if (fake::random_queue.empty()) {
    ADD_FAILURE() << "unexpected random draw number " << fake::draw_count;
    return 0;
  }
  const std::int16_t value = fake::random_queue.front();
  fake::random_queue.pop_front();
  return value;
}

void srand(std::uint16_t seed) { fake::log("srand " + std::to_string(seed)); }

std::int32_t time(std::int32_t* t) {
  if (t != nullptr) *t = 0;
  return 0;
}

// Constantly 1, so code that polls for a key sees one at its first look; neither this nor read_key
// is logged.
std::int16_t key_waiting() { return 1; }
std::int16_t read_key() { return 0; }

std::int16_t puts(const char* text) {
  fake::log(std::string("puts ") + text);
  return 0;
}

void exit(std::int16_t status) {
  // ADD_FAILURE records the failure and carries on, so std::exit still runs and ends the whole
  // test program, later tests included.
  ADD_FAILURE() << "exit(" << status << ") in a unit test";
  std::exit(status);
}

}  // namespace platform
