/*
 * Converts between RFC 3339 text and seconds since the Unix epoch, leaving the calendar work to
 * std::chrono. Parse walks the text once with a cursor its helpers share: the fixed-width date and
 * time, an optional fraction, then the offset. String goes the other way and drops the
 * nanoseconds, so a fraction does not survive a round trip.
 */
#include "kube/time.h"

#include <fmt/format.h>

#include <chrono>

#include "base/text_format.h"

namespace kube {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr int64_t kSecondsPerDay = 86400;

// Reads exactly `n` digits at `pos`.
bool ReadDigits(std::string_view s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // The cursor and the output change only on success. Callers ask for at most four digits, so v
  // cannot overflow.
  pos += n;
  out = v;
  return true;
}

bool Expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

int64_t DaysSinceEpoch(const year_month_day& date) {
  return sys_days(date).time_since_epoch().count();
}

}  // namespace

// Stores both parts unchecked. Comparison looks at the seconds first, so nanos must stay within 0
// to 999999999 for the order to be chronological.
Time Time::FromUnix(int64_t seconds, int32_t nanos) {
  Time t;
  t.unix_seconds_ = seconds;
  t.nanos_ = nanos;
  return t;
}

base::Result<Time> Time::Parse(std::string_view text) {
  auto fail = [&] {
    return base::Error(fmt::format("parsing time {}: not an RFC 3339 time", base::Quote(text)));
  };
  size_t pos = 0;
  int y, mo, d, hour, minute, second;
  if (!ReadDigits(text, pos, 4, y) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, mo) ||
      !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, d) || !Expect(text, pos, 'T') ||
      !ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
      !ReadDigits(text, pos, 2, minute) || !Expect(text, pos, ':') ||
      !ReadDigits(text, pos, 2, second)) {
    return fail();
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)),
                            day(static_cast<unsigned>(d))};
  // ReadDigits limits only the number of digits, so ranges are checked here: ok() refuses
  // 2023-02-29, and a leap second written as 60 is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return fail();
  int32_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    size_t start = pos;
    // ".25" adds 2 * 100000000 and 5 * 10000000, giving 250000000. After nine digits the scale is
    // 0, so further digits are accepted but cut off.
    int32_t scale = 100000000;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      nanos += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return fail();
  }
  int64_t offset = 0;
  // Expect leaves the cursor in place on a mismatch, so the next branch sees the same character.
  if (Expect(text, pos, 'Z')) {
    // UTC.
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh, om;
    if (!ReadDigits(text, pos, 2, oh) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, om) ||
        oh > 23 || om > 59) {
      return fail();
    }
    offset = static_cast<int64_t>(sign) * (int64_t{oh} * 3600 + int64_t{om} * 60);
  } else {
    return fail();
  }
  if (pos != text.size()) return fail();
  // The offset is how far local time is ahead of UTC, hence the subtraction: 03:04:05+02:00 is
  // 01:04:05 UTC.
  int64_t seconds = DaysSinceEpoch(date) * kSecondsPerDay + int64_t{hour} * 3600 +
                    int64_t{minute} * 60 + second - offset;
  // The UTC form must fit four year digits too.
  static const int64_t kFirst =
      DaysSinceEpoch(year_month_day{year(0), month(1), day(1)}) * kSecondsPerDay;
  static const int64_t kLast =
      DaysSinceEpoch(year_month_day{year(10000), month(1), day(1)}) * kSecondsPerDay - 1;
  // The offset can push a valid date over the edge: 0000-01-01T00:00:00+01:00 falls in year -1 and
  // fails.
  if (seconds < kFirst || seconds > kLast) return fail();
  return FromUnix(seconds, nanos);
}

std::string Time::String() const {
  int64_t days = unix_seconds_ / kSecondsPerDay;
  int64_t rem = unix_seconds_ % kSecondsPerDay;
  // Division rounds toward zero, so times before 1970 need a correction: -1 gives day 0 and rest
  // -1, which becomes day -1 and rest 86399, or 1969-12-31T23:59:59Z.
  if (rem < 0) {
    rem += kSecondsPerDay;
    --days;
  }
  const year_month_day date{sys_days(std::chrono::days(days))};
  const int year = static_cast<int>(date.year());
  if (year >= 0 && year <= 9999) {
    // Written digit by digit: a long list formats one per instance.
    std::string out = "0000-00-00T00:00:00Z";
    auto put = [&out](size_t at, int64_t value, int width) {
      for (int i = width - 1; i >= 0; --i, value /= 10) {
        out[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
      }
    };
    put(0, year, 4);
    put(5, static_cast<unsigned>(date.month()), 2);
    put(8, static_cast<unsigned>(date.day()), 2);
    put(11, rem / 3600, 2);
    put(14, rem / 60 % 60, 2);
    put(17, rem % 60, 2);
    return out;
  }
  // Years outside 0 to 9999, which FromUnix can yield but Parse cannot, do not fit the fixed
  // template.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     rem / 3600, rem / 60 % 60, rem % 60);
}

}  // namespace kube
