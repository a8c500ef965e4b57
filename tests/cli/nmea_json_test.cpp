// SPDX-License-Identifier: BSD-2-Clause
// The nmea subcommand's JSON writer, held against the JSON library it
// replaces on the output path: every value must come out byte for byte as
// nlohmann's serializer writes the same value. (The doubles here are ones
// whose shortest digits the library finds too; number_text_test.cpp holds
// the digits of every double.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "maps/NmeaDecode.h"
#include "maps/NmeaSinks.h"
#include "toolkit/Format.h"
#include "toolkit/JsonText.h"
#include "toolkit/Sentences.h"

namespace {

using gnssrec::tool::AppendJson;
using gnssrec::tool::AppendJsonString;
using gnssrec::tool::DecodedFields;
using gnssrec::tool::DoubleToJson;
using gnssrec::tool::FieldValue;
using gnssrec::tool::Json;

std::string Dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string Written(const FieldValue& v) {
  std::string out = "[";  // a prefix the writer must keep
  AppendJson(out, v);
  return out.substr(1);
}

TEST(NmeaJsonTest, DoublesAsTheJsonLibraryWritesThem) {
  const double kDoubles[] = {0.0,
                             -0.0,
                             1.0,
                             -545.4,
                             0.1,
                             1e21,
                             1e22,
                             123456789012345678.0,
                             1e-7,
                             1e+300,
                             5e-324,
                             std::numeric_limits<double>::max(),
                             0.8398053121698675,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::nan(""),
                             -std::nan("0x123")};
  for (const double x : kDoubles) {
    FieldValue v;
    v.number = x;
    v.kind = FieldValue::Kind::kDouble;
    EXPECT_EQ(Written(v), Dump(DoubleToJson(x))) << "double=" << x;
    v.kind = FieldValue::Kind::kNumber;
    EXPECT_EQ(Written(v), Dump(Json(x))) << "number=" << x;
    v.kind = FieldValue::Kind::kTriple;
    v.triple[0] = x;
    v.triple[1] = std::nan("");
    v.triple[2] = -x;
    const Json triple = {std::isnan(x) ? Json("") : DoubleToJson(x), "",
                         std::isnan(x) ? Json("") : DoubleToJson(-x)};
    EXPECT_EQ(Written(v), Dump(triple)) << "triple around " << x;
  }
  for (const int64_t n : {int64_t{0}, int64_t{-1}, int64_t{86399},
                          std::numeric_limits<int64_t>::min(),
                          std::numeric_limits<int64_t>::max()}) {
    FieldValue v;
    v.kind = FieldValue::Kind::kInteger;
    v.integer = n;
    EXPECT_EQ(Written(v), Dump(Json(n))) << "integer=" << n;
  }
}

TEST(NmeaJsonTest, TextsAsTheJsonLibraryWritesThem) {
  const std::string kTexts[] = {"",
                                "GGA",
                                "nan:0x7ff8000000000000",
                                "say \"hi\"",
                                "back\\slash",
                                "tab\there",
                                std::string("nul\0in", 6),
                                "\x01\x1f\x7f",
                                "proj\xc3\xa9"
                                "ct",                  // é, valid UTF-8
                                "\xff\xfe bad UTF-8",  // replaced
                                "cut \xe2\x82"};       // a sequence cut short
  for (const std::string& text : kTexts) {
    std::string out = "x";
    AppendJsonString(out, text);
    EXPECT_EQ(out, "x" + Dump(Json(text))) << "text=" << text;
    FieldValue v;
    v.kind = FieldValue::Kind::kText;
    v.text = text;
    EXPECT_EQ(Written(v), Dump(Json(text))) << "field text=" << text;
  }
}

TEST(NmeaJsonTest, PlainTextIsToldByEveryByteAtEveryPlace) {
  // Texts are looked at eight bytes at a time: every byte value at every
  // place of texts of 0 to 17 bytes must be told as a byte-by-byte look
  // tells it.
  const auto plain_byte = [](unsigned char b) {
    return b >= 0x20 && b < 0x7F && b != '"' && b != '\\';
  };
  for (size_t size = 0; size <= 17; ++size) {
    for (size_t at = 0; at < std::max<size_t>(size, 1); ++at) {
      for (int b = 0; b < 256; ++b) {
        std::string text(size, 'a');
        if (size > 0) text[at] = static_cast<char>(b);
        const bool want =
            size == 0 || plain_byte(static_cast<unsigned char>(b));
        ASSERT_EQ(gnssrec::tool::PlainJsonText(text), want)
            << "size " << size << ", byte " << b << " at " << at;
      }
    }
  }
}

TEST(NmeaJsonTest, Utf8ToLatin1AtEveryPlace) {
  // The ASCII run is found eight bytes at a time: a character after it, at
  // every place of texts of 0 to 19 ASCII bytes, must be read as the first
  // one is.
  struct Insert {
    const char* utf8;
    const char* latin1;  // nullptr: refused with `error`
    const char* error;
  };
  const Insert kInserts[] = {
      {"\xc3\xa9", "\xe9", nullptr},  // U+00E9
      {"\xc2\x80", "\x80", nullptr},  // U+0080
      {"\x7f", "\x7f", nullptr},
      {"\x80", nullptr, "malformed UTF-8"},
      {"\xc1\xbf", nullptr, "overlong UTF-8 sequence"},
      {"\xe2\x82\xac", nullptr, "a character above U+00FF (texts are 8-bit)"},
      {"\xc4\x80", nullptr,
       "character U+0100 is above U+00FF (texts are 8-bit)"},
  };
  for (const Insert& c : kInserts) {
    for (size_t size = 0; size <= 19; ++size) {
      for (size_t at = 0; at <= size; ++at) {
        const std::string before(at, 'a'), after(size - at, 'b');
        std::string bytes = "stale", error;
        const bool ok =
            gnssrec::tool::Utf8ToLatin1(before + c.utf8 + after, bytes, error);
        const std::string where =
            "size " + std::to_string(size) + ", at " + std::to_string(at);
        ASSERT_EQ(ok, c.latin1 != nullptr) << where;
        if (ok) {
          EXPECT_EQ(bytes, before + c.latin1 + after) << where;
        } else {
          EXPECT_EQ(error, c.error) << where;
        }
      }
    }
  }
}

TEST(NmeaJsonTest, JsonLinesSinkWritesEachLineAsTheJsonLibrary) {
  // The sink writes its lines in place, apart from AppendJson: every kind of
  // value, the ones that are not finite and texts that need escapes
  // included, must still come out as the library writes the whole object.
  const double kDoubles[] = {0.0,
                             -545.4,
                             0.8398053121698675,
                             1e22,
                             5e-324,
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::nan("0x123")};
  const std::string kTexts[] = {"plain", "say \"hi\"\t", "\xff bad",
                                std::string("nul\0", 4)};
  gnssrec::RecordPtr<gnssrec::CNmeaRecord> record(new gnssrec::CNmeaRecord);
  for (const bool several : {false, true}) {
    std::ostringstream out;
    std::unique_ptr<gnssrec::tool::NmeaSink> sink = gnssrec::tool::MakeNmeaSink(
        gnssrec::tool::Format::kJsonl, out, several);
    std::string expected;
    size_t number = 0;
    for (const double x : kDoubles) {
      const std::string& text = kTexts[number % 4];
      const std::string file = several ? "f\x01" + text : "-";
      gnssrec::tool::Decoded d;
      d.kind = number % 2 == 0 ? "GGA" : "GGA?";
      d.checksum = "ok";
      d.reason = number % 2 == 0 ? "" : "why: " + text;
      d.fields.SetDouble("a", x);
      d.fields.SetNumber("b", x);
      d.fields.SetInteger("c", number % 3 == 0
                                   ? std::numeric_limits<int64_t>::min()
                                   : static_cast<int64_t>(number));
      d.fields.SetText("d", text);
      const double triple[3] = {x, std::nan(""), -x};
      d.fields.SetTriple("e", triple);
      ++number;
      sink->Put(gnssrec::tool::NmeaLine{file, number, number, *record, d});

      Json j = Json::object();
      if (several) j["file"] = file;
      j["line"] = number;
      j["kind"] = d.kind;
      j["checksum"] = d.checksum;
      if (!d.reason.empty()) j["reason"] = d.reason;
      j["a"] = DoubleToJson(x);
      j["b"] = x;
      j["c"] = d.fields.Find("c")->integer;
      j["d"] = text;
      j["e"] = {std::isnan(x) ? Json("") : DoubleToJson(x), "",
                std::isnan(x) ? Json("") : DoubleToJson(-x)};
      expected += Dump(j) + "\n";
    }
    sink->End();
    EXPECT_EQ(out.str(), expected) << (several ? "several files" : "one file");
  }
}

TEST(NmeaJsonTest, JsonLinesSinkCopiesKeysAndTextsOfEveryLength) {
  // Keys and plain texts are copied in pieces by their length: every length
  // from 0 to 40, each byte telling its place.
  std::vector<std::string> words;
  for (size_t n = 0; n <= 40; ++n) {
    std::string w;
    for (size_t i = 0; i < n; ++i) w += static_cast<char>('A' + i % 26);
    words.push_back(w);
  }
  gnssrec::RecordPtr<gnssrec::CNmeaRecord> record(new gnssrec::CNmeaRecord);
  std::ostringstream out;
  std::unique_ptr<gnssrec::tool::NmeaSink> sink =
      gnssrec::tool::MakeNmeaSink(gnssrec::tool::Format::kJsonl, out, false);
  std::string expected;
  for (size_t n = 0; n < words.size(); ++n) {
    gnssrec::tool::Decoded d;
    d.kind = words[n];
    d.checksum = "none";
    d.fields.SetText(words[words.size() - 1 - n], words[n]);
    sink->Put(gnssrec::tool::NmeaLine{"-", n + 1, n + 1, *record, d});
    Json j = Json::object();
    j["line"] = n + 1;
    j["kind"] = words[n];
    j["checksum"] = "none";
    j[words[words.size() - 1 - n]] = words[n];
    expected += Dump(j) + "\n";
  }
  sink->End();
  EXPECT_EQ(out.str(), expected);
}

TEST(NmeaJsonTest, ChecksumOfEveryLengthAndPlace) {
  // The checksum is the XOR of the bytes between '$' and '*', taken eight at
  // a time: payloads of every length up to 40, each with a byte changed at
  // every place, and a line's '\r' and lower-case hex.
  using gnssrec::tool::ChecksumState;
  using gnssrec::tool::SentenceChecksum;
  for (size_t n = 0; n <= 40; ++n) {
    std::string payload;
    for (size_t i = 0; i < n; ++i) {
      payload += static_cast<char>(0x30 + (i * 37 + n) % 0x4E);  // no '*'
    }
    const auto sentence = [](const std::string& body, bool lower) {
      unsigned sum = 0;
      for (unsigned char c : body) sum ^= c;
      char hex[3];
      std::snprintf(hex, sizeof hex, lower ? "%02x" : "%02X", sum);
      return "$" + body + "*" + hex;
    };
    EXPECT_EQ(SentenceChecksum(sentence(payload, false)), ChecksumState::kGood)
        << n;
    EXPECT_EQ(SentenceChecksum(sentence(payload, true) + "\r"),
              ChecksumState::kGood)
        << n;
    const std::string good = sentence(payload, false);
    for (size_t i = 1; i <= n; ++i) {
      std::string changed = good;
      changed[i] = static_cast<char>(changed[i] ^ 0x41);
      EXPECT_EQ(SentenceChecksum(changed), ChecksumState::kBad)
          << n << " bytes, byte " << i;
    }
    EXPECT_EQ(SentenceChecksum("$" + payload), ChecksumState::kAbsent) << n;
  }
}

TEST(NmeaJsonTest, FieldsKeepTheirOrderWhenAValueIsReplaced) {
  // A geoid model replaces the height after the position and time were set:
  // the key stays where it was, as the output has always shown it.
  DecodedFields f;
  f.SetDouble("lat_deg", 48.1);
  f.SetDouble("height", 545.4);
  f.SetText("separation", "missing");
  f.SetNumber("height", 590.9);
  f.SetText("separation", "egm96");
  std::string keys;
  for (const FieldValue& v : f) keys += std::string(v.key) + " ";
  EXPECT_EQ(keys, "lat_deg height separation ");
  ASSERT_NE(f.Find("height"), nullptr);
  EXPECT_EQ(f.Find("height")->kind, FieldValue::Kind::kNumber);
  EXPECT_EQ(f.Find("height")->number, 590.9);
  EXPECT_EQ(f.Find("separation")->text, "egm96");
  EXPECT_EQ(f.Find("time"), nullptr);

  // Keys that share the decoder's bit with one set before ("zzh" and
  // "height") are told apart by their text.
  f.SetDouble("zzh", 1.0);
  f.SetDouble("zzh", 2.0);
  keys.clear();
  for (const FieldValue& v : f) keys += std::string(v.key) + " ";
  EXPECT_EQ(keys, "lat_deg height separation zzh ");
  EXPECT_EQ(f.Find("height")->number, 590.9);
  EXPECT_EQ(f.Find("zzh")->number, 2.0);

  // Cleared for the next line: nothing of the last one is left.
  f.Clear();
  EXPECT_TRUE(f.empty());
  EXPECT_EQ(f.Find("lat_deg"), nullptr);
  f.SetInteger("sats", 8);
  ASSERT_NE(f.Find("sats"), nullptr);
  EXPECT_EQ(f.Find("sats")->integer, 8);
  EXPECT_EQ(f.end() - f.begin(), 1);
}

}  // namespace
