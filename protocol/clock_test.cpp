// The calendar and the text of a date and time that the tools' answers and
// the log's stamps share.
#include "protocol/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace protocol {
namespace {

bool isLeap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysIn(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Every day from 0001-01-01 to 9999-12-31 against a calendar counted one day
// at a time, at a second that moves through the day so that every hour,
// minute and second is met, and with the weekday turning by one each day.
TEST(CivilTime, EveryDayOfTheYears1To9999) {
  constexpr std::int64_t kFirstDay = -719162;  // 0001-01-01, a Monday
  std::int64_t year = 1;
  int month = 1, day = 1, weekday = 1;
  std::int64_t checked = 0;
  for (std::int64_t days = kFirstDay; year <= 9999; ++days) {
    const std::int64_t secondOfDay =
        (days * 7919) % 86400 < 0 ? (days * 7919) % 86400 + 86400 : (days * 7919) % 86400;
    const CivilTime t = civilTime(days * 86400 + secondOfDay);
    if (t.year != year || t.month != month || t.day != day || t.weekday != weekday ||
        t.hour != secondOfDay / 3600 || t.minute != secondOfDay / 60 % 60 ||
        t.second != secondOfDay % 60) {
      ADD_FAILURE() << "day " << days << ": got " << t.year << "-" << t.month << "-" << t.day << " "
                    << t.hour << ":" << t.minute << ":" << t.second << " weekday " << t.weekday
                    << ", wanted " << year << "-" << month << "-" << day << " " << secondOfDay
                    << "s weekday " << weekday;
      return;
    }
    ++checked;
    weekday = (weekday + 1) % 7;
    if (++day > daysIn(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  EXPECT_EQ(checked, 3652059);  // days in the years 1 to 9999
}

// The edges where a narrower intermediate (nanoseconds in 64 bits, 32-bit
// seconds) wraps, and the ends of the range.
TEST(CivilTime, EdgesOfNarrowerCounts) {
  const struct {
    std::int64_t seconds;
    CivilTime want;
  } cases[] = {
      {-62135596800, {1, 1, 1, 0, 0, 0, 1}},        {-9223372037, {1677, 9, 21, 0, 12, 43, 2}},
      {-2147483649, {1901, 12, 13, 20, 45, 51, 5}}, {-1, {1969, 12, 31, 23, 59, 59, 3}},
      {2147483648, {2038, 1, 19, 3, 14, 8, 2}},     {9223372037, {2262, 4, 11, 23, 47, 17, 5}},
      {9223372800, {2262, 4, 12, 0, 0, 0, 6}},      {253402300799, {9999, 12, 31, 23, 59, 59, 5}},
  };
  for (const auto& c : cases) {
    const CivilTime t = civilTime(c.seconds);
    EXPECT_EQ(t.year, c.want.year) << c.seconds;
    EXPECT_EQ(t.month, c.want.month) << c.seconds;
    EXPECT_EQ(t.day, c.want.day) << c.seconds;
    EXPECT_EQ(t.hour, c.want.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.want.minute) << c.seconds;
    EXPECT_EQ(t.second, c.want.second) << c.seconds;
    EXPECT_EQ(t.weekday, c.want.weekday) << c.seconds;
  }
}

TEST(CivilText, PadsEveryPartAndJoinsTheDateAsAsked) {
  EXPECT_EQ(civilText(civilTime(-62135596800)), "0001-01-01 00:00:00");
  EXPECT_EQ(civilText(civilTime(1741505400), '/'), "2025/03/09 07:30:00");
  EXPECT_EQ(civilText(civilTime(253402300799)), "9999-12-31 23:59:59");
}

}  // namespace
}  // namespace protocol
