// The DOS clock's conversion of date and time to seconds since 1970, checked
// on the host against the C library's timegm for every day DOS can hold.
#include "platform/dos/calendar.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace {

std::uint32_t host_seconds(const dos::DateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return static_cast<std::uint32_t>(static_cast<long long>(timegm(&tm)));
}

TEST(DosCalendar, EveryDayFrom1980To2107MatchesTimegm) {
  std::tm day{};
  day.tm_year = 80;
  day.tm_mday = 1;
  day.tm_hour = 12;
  for (std::time_t at = timegm(&day);; at += 86400) {
    std::tm* date = gmtime(&at);
    if (date->tm_year + 1900 > 2107) break;
    const dos::DateTime t{static_cast<std::uint16_t>(date->tm_year + 1900),
                          static_cast<std::uint8_t>(date->tm_mon + 1),
                          static_cast<std::uint8_t>(date->tm_mday),
                          23,
                          59,
                          58};
    ASSERT_EQ(static_cast<std::uint32_t>(dos::seconds_since_1970(t)), host_seconds(t))
        << t.year << "-" << int{t.month} << "-" << int{t.day};
  }
}

TEST(DosCalendar, KnownInstants) {
  struct Case {
    dos::DateTime t;
    std::int32_t seconds;
  };
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 315532800},
      {{2000, 2, 29, 12, 34, 56}, 951827696},
      {{2038, 1, 19, 3, 14, 7}, 2147483647},
      {{2038, 1, 19, 3, 14, 8}, static_cast<std::int32_t>(0x80000000u)},  // wraps as 32 bits
      {{2100, 3, 1, 0, 0, 0}, static_cast<std::int32_t>(4107542400u)},    // 2100 has no 29 February
  };
  for (const Case& c : cases) EXPECT_EQ(dos::seconds_since_1970(c.t), c.seconds) << c.t.year;
}

}  // namespace
