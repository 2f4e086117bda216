// DOS's calendar date and clock time as seconds since 1970-01-01 00:00:00,
// the clock taken as UTC. DOS dates run from 1980 to 2107; past 2038 the
// count wraps modulo 2^32 as the signed 32-bit result. 32-bit arithmetic
// only: there is no 64-bit division on the DOS target.
#pragma once
#include <cstdint>

namespace dos {

struct DateTime {
  std::uint16_t year;   // 1980..2107
  std::uint8_t month;   // 1..12
  std::uint8_t day;     // 1..31
  std::uint8_t hour;    // 0..23
  std::uint8_t minute;  // 0..59
  std::uint8_t second;  // 0..59
};

constexpr bool is_leap_year(std::uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr std::uint32_t days_since_1970(std::uint32_t year, std::uint32_t month, std::uint32_t day) {
  constexpr std::uint16_t DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  if (month < 1 || month > 12) month = 1;
  // Leap days in the years 1970 .. year - 1.
  const std::uint32_t leap_days = (year - 1969) / 4 - (year - 1901) / 100 + (year - 1601) / 400;
  std::uint32_t days = 365 * (year - 1970) + leap_days + DAYS_BEFORE_MONTH[month - 1] + day - 1;
  if (month > 2 && is_leap_year(year)) ++days;
  return days;
}

constexpr std::int32_t seconds_since_1970(const DateTime& t) {
  const std::uint32_t seconds =
      days_since_1970(t.year, t.month, t.day) * 86400u + t.hour * 3600u + t.minute * 60u + t.second;
  return static_cast<std::int32_t>(seconds);
}

}  // namespace dos
