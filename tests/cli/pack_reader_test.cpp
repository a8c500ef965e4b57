// SPDX-License-Identifier: BSD-2-Clause
// pack's line reader: lines of the common shape are read without the JSON
// library's parser, every other line by it. Held against the reader it
// replaced (the library's parser with a set of keys per object), on every
// kind of line and on many mutations of real ones: the same answer, the
// same message and the very same value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/Records.h"

namespace {

using gnssrec::tool::Excerpt;
using gnssrec::tool::Json;
using gnssrec::tool::kMaxJsonDepth;
using gnssrec::tool::ParseRecordLine;

// The reader as it was (but for the empty key, whose repeat it let through
// and which a flag now tells).
int NestingDepth(std::string_view line, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : line) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

bool ReferenceParse(std::string_view line, Json& out, std::string& error) {
  if (NestingDepth(line, kMaxJsonDepth) > kMaxJsonDepth) {
    error = "nested deeper than " + std::to_string(kMaxJsonDepth) +
            " levels, which no record holds";
    return false;
  }
  std::vector<std::set<std::string>> keys;
  bool has_repeated = false;
  std::string repeated;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    if (event == E::object_start) {
      keys.emplace_back();
    } else if (event == E::object_end) {
      if (!keys.empty()) keys.pop_back();
    } else if (event == E::key && !keys.empty()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      if (!keys.back().insert(key).second && !has_repeated) {
        has_repeated = true;
        repeated = key;
      }
    }
    return true;
  };
  out = Json::parse(line.begin(), line.end(), watch, false);
  if (out.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  if (has_repeated) {
    error = "key \"" + Excerpt(repeated) + "\" given twice";
    return false;
  }
  return true;
}

// The same value: types (unsigned and signed integers apart), the bits of
// doubles, members in order.
bool Same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!Same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    const auto& x = a.get_ref<const Json::object_t&>();
    const auto& y = b.get_ref<const Json::object_t&>();
    if (x.size() != y.size()) return false;
    for (auto i = x.begin(), k = y.begin(); i != x.end(); ++i, ++k) {
      if (i->first != k->first || !Same(i->second, k->second)) return false;
    }
    return true;
  }
  return a == b;
}

// Counts the lines read; a line that differs fails with the line shown.
void ExpectAsBefore(const std::string& line) {
  Json got, want;
  std::string got_error, want_error;
  const bool ok = ParseRecordLine(line, got, got_error);
  const bool want_ok = ReferenceParse(line, want, want_error);
  ASSERT_EQ(ok, want_ok) << "line: " << line << "\nerror: " << got_error
                         << " / " << want_error;
  if (ok) {
    ASSERT_TRUE(Same(got, want)) << "line: " << line << "\ngot:  " << got.dump()
                                 << "\nwant: " << want.dump();
  } else {
    ASSERT_EQ(got_error, want_error) << "line: " << line;
  }
}

std::vector<std::string> ExampleLines() {
  std::ifstream in(GNSSREC_SOURCE_DIR "/examples/records.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PackReader, EveryKindOfLineAsBefore) {
  const std::vector<std::string> lines = {
      // Plain, and the edges of the plain reader.
      R"({"class":"CNmeaRecord","sentence":"$GPGGA,1*00","receiveTime":1.5})",
      " \t{ \"a\" : [ 1 , -2 , 3.5e+2 , true , false , null ] , \"b\" : {} }\r",
      R"({"":1})",
      R"({"a":[]})",
      R"([])",
      R"("text")",
      R"(0)",
      R"(-0)",
      R"(-0.0)",
      R"(1E2)",
      R"(1e-2)",
      R"(2.5E+300)",
      R"(999999999999999999)",
      R"(-999999999999999999)",
      R"(1000000000000000000)",
      R"(18446744073709551615)",
      R"(18446744073709551616)",
      R"(-9223372036854775808)",
      R"(-9223372036854775809)",
      R"(123456789012345678901234567890)",
      R"(1e400)",
      R"(-1e400)",
      R"(1e-400)",
      R"(4.9e-324)",
      R"(2.4e-324)",
      R"(0.1e1)",
      R"({"x":"DEL \u007f"})",
      "{\"x\":\"DEL \x7f\"}",
      // What only the library's parser reads.
      R"({"a":"\u00e9\"\\\/\b\f\n\r\t"})",
      R"({"a":"\ud83d\ude00"})",
      "{\"a\":\"J\xc3\xb6rg\"}",
      "\xef\xbb\xbf{\"a\":1}",
      // Repeated keys, at every depth, with escapes, and against errors.
      R"({"a":1,"a":2})",
      R"({"a":1,"b":{"c":1,"c":2},"b":3})",
      R"({"s":[{"id":1,"id":2}]})",
      R"({"a":{"b":[{"c":{"d":1,"d":1}}]}})",
      R"({"":1,"":2})",
      R"({"a":1,"\u0061":2})",
      R"({"a":1,"a":2,)",
      R"({"a":1,"a":2}x)",
      R"([[[[[{"a":1,"a":1}]]]]])",
      // Not JSON.
      "",
      " ",
      "{",
      "}",
      "{\"a\"}",
      "{\"a\":}",
      "{\"a\":1,}",
      "[1,]",
      "[,1]",
      "{,}",
      "{\"a\" 1}",
      "{a:1}",
      "{'a':1}",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[-]",
      "[1e]",
      "[1e+]",
      "[--1]",
      "[0x10]",
      "tru",
      "nul",
      "falsey",
      "[true false]",
      "{\"a\":1}{}",
      "{\"a\":1} x",
      "[\"a\tb\"]",
      std::string("[\"a\0b\"]", 7),
      std::string("[1]\0", 4),
      "[\"\\x\"]",
      "[\"\\u12\"]",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\xff\"]",
      "[\"\xc3\"]",
      "[\"\xed\xa0\x80\"]",
      "\xef\xbb{}",
      "[\"unterminated]",
      "{\"a\":\"b\\\"}",
      // Nesting.
      "[[[[1]]]]",
      "[[[[[1]]]]]",
      "{\"a\":{\"b\":{\"c\":{\"d\":{}}}}}",
      "[\"[[[[[\"]",
      "[[[[\"]\"]]]]",
  };
  for (const std::string& line : lines) ExpectAsBefore(line);
  for (const std::string& line : ExampleLines()) ExpectAsBefore(line);
}

TEST(PackReader, MutatedLinesAsBefore) {
  // Real lines with bytes replaced, put in and taken out, from an alphabet
  // of what JSON gives meaning to and what breaks it.
  const std::vector<std::string> seeds = ExampleLines();
  ASSERT_GE(seeds.size(), 4u);
  static const char kAlphabet[] =
      "{}[]\",:\\/0123456789-+.eEtrufalsn u\t\r\n\x7f\x80\xc3\xa9\xff\x01";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  std::mt19937 random(27);
  for (int i = 0; i < 30000; ++i) {
    std::string line = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !line.empty(); ++e) {
      const size_t at = random() % line.size();
      const char c = alphabet[random() % alphabet.size()];
      switch (random() % 3) {
        case 0:
          line[at] = c;
          break;
        case 1:
          line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          line.erase(at, 1);
      }
    }
    ExpectAsBefore(line);
    if (HasFatalFailure()) return;
  }
}

TEST(PackReader, RepeatedKeysAreRefusedByName) {
  struct Case {
    std::string line;
    std::string error;
  };
  const Case cases[] = {
      {R"({"class":"CVRPStatus","setName":"a","setName":"b"})",
       "key \"setName\" given twice"},
      {R"({"class":"NetStationList","stations":[{"id":1},{"id":2,"id":3}]})",
       "key \"id\" given twice"},
      // The first repeated key is named.
      {R"({"b":1,"a":1,"a":2,"b":2})", "key \"a\" given twice"},
      {R"({"a":{"x":1,"x":2},"a":1})", "key \"x\" given twice"},
      {R"({"":1,"":2})", "key \"\" given twice"},
      // The same key however it is written.
      {R"({"a":1,"\u0061":2})", "key \"a\" given twice"},
      // Repeats in different objects are no repeat.
      {R"({"a":{"a":{"a":1}},"b":[{"a":1},{"a":2}]})", ""},
      // A line that is not JSON or too deep says so first.
      {R"({"a":1,"a":2)", "not valid JSON"},
      {R"({"a":[[[[{"b":1,"b":2}]]]]})",
       "nested deeper than 4 levels, which no record holds"},
  };
  for (const Case& c : cases) {
    Json j;
    std::string error;
    EXPECT_EQ(ParseRecordLine(c.line, j, error), c.error.empty()) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

}  // namespace
