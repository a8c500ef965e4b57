// SPDX-License-Identifier: BSD-2-Clause
// gnssrec time: one instant in every representation mTime offers.
#include <cmath>
#include <iostream>
#include <memory>

#include "Commands.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"
#include "toolkit/Instant.h"
#include "toolkit/JsonText.h"
#include "toolkit/Output.h"

namespace gnssrec::tool {
namespace {

// The 2e9 bound stays below the largest 32-bit int, 2147483647, so a value that passes can be cast
// to int without overflow. NaN and the infinities are refused by the first test.
bool IsWhole(double v) {
  return std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 2e9;
}

int Usage(const std::string& message) {
  std::cerr << "gnssrec: time: " << message << "\n";
  return kExitUsage;
}

// The days of `year` in the calendar shown (366 for every fourth year up to
// 1582, the Julian rule).
int DaysOfYear(int year) {
  // The length is the distance between two New Years, so it follows whatever calendar NewYearMjd
  // uses. Both are doubles, and lround keeps a tiny error from being truncated to a day too few.
  return static_cast<int>(std::lround(NewYearMjd(year + 1) - NewYearMjd(year)));
}

// The text one output format makes of the keys it is given.
class TimeOutput : public InstantWriter {
 public:
  // The complete text, to be written as it is.
  virtual const std::string& Finish() = 0;
};

// One JSON object on one line, written as the keys arrive.
class JsonLineWriter : public TimeOutput {
 public:
  void Text(const char* key, std::string_view value) override {
    Key(key);
    AppendJsonString(line_, value);
  }
  void Integer(const char* key, int64_t value) override {
    Key(key);
    AppendJsonInteger(line_, value);
  }
  void Double(const char* key, double value) override {
    Key(key);
    AppendJsonDouble(line_, value);
  }
  // The line with its closing brace and newline.
  const std::string& Finish() override {
    // An empty line_ means that no key came, so the opening brace is still missing too. Finish
    // appends to the line itself, so it must be called once, after the last key.
    line_ += line_.empty() ? "{}\n" : "}\n";
    return line_;
  }

 private:
  void Key(const char* key) {
    // line_ doubles as the state: while it is empty the object is not open yet, so the first key
    // writes the brace and later ones a comma.
    line_ += line_.empty() ? '{' : ',';
    AppendJsonString(line_, key);
    line_ += ':';
  }
  std::string line_;
};

// A key padded to the table's key column, two spaces, the value as the
// table shows it (texts unquoted, doubles in their shortest form).
class TableWriter : public TimeOutput {
 public:
  void Text(const char* key, std::string_view value) override {
    Row(key, EscapeControls(value));
  }
  void Integer(const char* key, int64_t value) override {
    Row(key, std::to_string(value));
  }
  void Double(const char* key, double value) override {
    if (std::isfinite(value)) {
      Row(key, ShortestDouble(value));
    } else {
      // DoubleToJson returns a string for a value that is not finite, which is what
      // get<std::string> needs. A finite number here would make it throw.
      Text(key, DoubleToJson(value).get<std::string>());
    }
  }
  const std::string& Finish() override { return text_; }

 private:
  static constexpr size_t kKeyWidth = 14;
  void Row(const char* key, const std::string& value) {
    // text_ also holds the earlier rows, so the width of the key is measured from where this row
    // starts.
    const size_t start = text_.size();
    text_ += key;
    // A key of 14 characters or more is kept whole. Without this test the unsigned subtraction
    // below would wrap to a huge count. The key "from" gets 10 spaces, and its value starts after
    // 16 characters.
    if (text_.size() - start < kKeyWidth) {
      text_.append(kKeyWidth - (text_.size() - start), ' ');
    }
    text_ += "  ";
    text_ += value;
    text_ += '\n';
  }
  std::string text_;
};

}  // namespace

int RunTime(const TimeOptions& o) {
  // The false leaves out csv, so past the next line the format is either jsonl or table.
  const std::optional<Format> format = ChooseFormat(o.format, false);
  if (!format) return Usage("--format must be jsonl or table");
  // Counts the ways in which an instant was given. Because exactly one must be, the chain below
  // can take its last else as --period without testing it.
  const int forms = (o.input.empty() ? 0 : 1) + (o.week.empty() ? 0 : 1) +
                    (o.seconds ? 1 : 0) + (o.mjd ? 1 : 0) +
                    (o.doy.empty() ? 0 : 1) + (o.period.empty() ? 0 : 1);
  if (forms != 1) {
    return Usage(
        "give exactly one instant (INPUT, --week, --seconds, --mjd, --doy or "
        "--period)");
  }
  if (o.to_utc && o.to_local) {
    return Usage("--to-utc and --to-local exclude each other");
  }
  const std::string years =
      std::to_string(kFirstYear) + " ... " + std::to_string(kLastYear);
  auto whole_year = [&](double y) {
    return IsWhole(y) && y >= kFirstYear && y <= kLastYear;
  };
  mTime t(0.0);
  if (!o.input.empty()) {
    std::string why;
    if (o.input == "now") {
      t = mTime(mTime::LocalNow);
    } else if (o.input == "utc") {
      t = mTime(mTime::UtcNow);
    } else if (!ParseIsoDateTime(o.input, t, why)) {
      return Usage("\"" + Excerpt(o.input) + "\": " + why +
                   "; give an ISO date-time, now or utc");
    }
  } else if (!o.week.empty()) {
    // A week that is not empty must hold two values, since both are indexed here. The range test
    // is written as a negated "inside", so NaN fails it as well.
    if (!IsWhole(o.week[0]) || !(o.week[1] >= 0.0 && o.week[1] < 604800.0)) {
      return Usage(
          "--week takes a whole week number and seconds of week in [0, "
          "604800)");
    }
    t = mTime(static_cast<int>(o.week[0]), o.week[1]);
  } else if (o.seconds) {
    if (!std::isfinite(*o.seconds)) {
      return Usage("--seconds takes a finite number");
    }
    t = mTime(mTime(*o.seconds));
  } else if (o.mjd) {
    if (!std::isfinite(*o.mjd)) return Usage("--mjd takes a finite number");
    // Days since the epoch become seconds: kEpochMjd itself gives 0, and a day and a half later
    // gives 129600.
    t = mTime(mTime((*o.mjd - mTime::kEpochMjd) * mTime::kDaySeconds));
  } else if (!o.doy.empty()) {
    if (!whole_year(o.doy[0]) || !IsWhole(o.doy[1])) {
      return Usage("--doy takes a whole year in " + years +
                   ", a whole day of year and optional seconds of day");
    }
    const int year = static_cast<int>(o.doy[0]);
    const int days = DaysOfYear(year);
    // The limit is the length of this very year: day 366 is accepted for 2024 and refused for
    // 2023.
    if (o.doy[1] < 1 || o.doy[1] > days) {
      return Usage("--doy: " + std::to_string(year) + " has days 1 ... " +
                   std::to_string(days));
    }
    const double secs = o.doy.size() > 2 ? o.doy[2] : 0.0;
    if (!(secs >= 0.0 && secs < mTime::kDaySeconds)) {
      return Usage("--doy: the seconds of day are in [0, 86400)");
    }
    // Day 1 is New Year itself, hence the minus one. Day 32 with 3600 seconds lies 31 * 86400 +
    // 3600 = 2682000 seconds after it.
    t = NewYear(year) + ((o.doy[1] - 1) * mTime::kDaySeconds + secs);
  } else {
    if (!whole_year(o.period[0]) || !IsWhole(o.period[1])) {
      return Usage("--period takes a whole year in " + years +
                   " and a whole day of its four-year period");
    }
    const int year = static_cast<int>(o.period[0]);
    // Steps back to the year divisible by four. The remainder of a negative number is negative in
    // C++, so 4 is added and the remainder taken again: 2023 gives 2020, and -1 gives -4.
    const int start = year - (((year % 4) + 4) % 4);
    const int days = static_cast<int>(
        std::lround(PeriodStartMjd(start + 4) - PeriodStartMjd(start)));
    if (o.period[1] < 1 || o.period[1] > days) {
      return Usage("--period: the period from " + std::to_string(start) +
                   " has days 1 ... " + std::to_string(days));
    }
    t = mTime(year, static_cast<int>(o.period[1]), 0, 0, 0.0);
  }

  std::unique_ptr<TimeOutput> writer;
  if (*format == Format::kJsonl) {
    writer = std::make_unique<JsonLineWriter>();
  } else {
    writer = std::make_unique<TableWriter>();
  }
  if (o.to_utc || o.to_local) {
    // The source is rounded to a millisecond before the conversion, and both the "from" text and
    // the conversion use that rounded value. What is shown is therefore exactly what was
    // converted.
    const std::optional<Millisecond> from = ToMillisecond(t.get_roguetime());
    if (!from) return Usage("the instant is outside the years " + years);
    // Local times are written without the 'Z' of UTC.
    writer->Text("from", IsoDateTime(*from, o.to_utc));
    writer->Text("conversion", o.to_utc ? "local to UTC" : "UTC to local");
    t = o.to_utc ? mTime::LocalTimeToUTC(mTime(from->Seconds()))
                 : mTime::UTCToLocalTime(mTime(from->Seconds()));
  }
  // This check is needed after a conversion too, which can carry an instant near either end of the
  // years out of range. Nothing has been printed by then, because the writer only collects text
  // until Finish.
  const std::optional<Millisecond> m = ToMillisecond(t.get_roguetime());
  if (!m) {
    return Usage("the instant is outside the years " + years +
                 ", which the calendar shows");
  }
  DescribeInstant(*m, *writer, o.to_local);
  // The text belongs to the writer, which must outlive the write below.
  const std::string& text = writer->Finish();
  FdStream& out = Stdout();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return FinishStdout() ? kExitOk : kExitBadInput;
}

}  // namespace gnssrec::tool
