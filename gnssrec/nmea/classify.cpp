// SPDX-License-Identifier: BSD-2-Clause
// Sentence classification and the field splitter of the NMEA record.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "gnssrec/core/internal/RecordIO.h"
#include "gnssrec/internal/ByteWords.h"
#include "gnssrec/nmea/CNmeaRecord.h"
#include "gnssrec/nmea/internal/Fields.h"
#include "gnssrec/nmea/internal/Separators.h"

namespace gnssrec {
namespace {

// How a rule takes its piece of the text: the first N characters, or the
// four characters after "$" and a two-letter talker.
enum class Piece { kFirst, kAfterTalker };

struct Rule {
  Piece piece;
  std::string_view literal;
  int commas;
  ANmeaType::Types type;
};

// Tried in this order; the first rule whose piece and comma count both match
// decides. A matching header with another comma count does not stop the
// search.
constexpr Rule kRules[] = {
    {Piece::kAfterTalker, "GGA,", 14, ANmeaType::NMEA_GGA},
    {Piece::kFirst, "$PKWDADV,110,", 4, ANmeaType::NMEA_ADV110},
    {Piece::kFirst, "$PQXR,CMD,DATA,", 3, ANmeaType::NMEA_CMD_DATA},
    {Piece::kFirst, "$PQXR,CMD,REF,MOV,", 7, ANmeaType::NMEA_CMD_REF_MOV},
    {Piece::kFirst, "$PQXR,CMD,REF,DIST,", 4, ANmeaType::NMEA_CMD_REF_DIST},
    {Piece::kFirst, "$PQXR,CMD,OPTIONS", 2, ANmeaType::NMEA_CMD_OPTIONS},
    {Piece::kFirst, "$PQXR,CMD,STATIONS,", 7, ANmeaType::NMEA_CMD_STATIONS},
    {Piece::kFirst, "$PQXR,CMD,NETWORK", 2, ANmeaType::NMEA_CMD_NETWORK},
    {Piece::kFirst, "$PQXR,CMD,STATUS", 2, ANmeaType::NMEA_CMD_STATUS},
    {Piece::kFirst, "$PQXR,CMD,EVENTS", 2, ANmeaType::NMEA_CMD_EVENTS},
    {Piece::kFirst, "$PQXR,USER,", 2, ANmeaType::NMEA_USER},
    {Piece::kFirst, "$PQXR,GGK,", 12, ANmeaType::NMEA_GGK},
    {Piece::kAfterTalker, "GGK,", 11, ANmeaType::NMEA_GGK},
    {Piece::kFirst, "$GPUID,", 2, ANmeaType::NMEA_GPUID},
    {Piece::kFirst, "$PQXR,MRES,", 24, ANmeaType::NMEA_MRES},
};

constexpr size_t kTalkerEnd = 3;  // "$" and a two-letter talker

// Byte by byte: the pieces are short, and a library compare of a length
// not known here cost more than the rest of the classification.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

std::string_view PieceOf(std::string_view text, const Rule& rule) {
  if (rule.piece == Piece::kFirst) return text.substr(0, rule.literal.size());
  if (text.size() <= kTalkerEnd) return {};
  return text.substr(kTalkerEnd, 4);
}

// The two characters at positions 3 and 4 that a rule's piece must have, so
// that most sentences are turned away after one look at their header.
constexpr size_t kKeyAt = 3;
constexpr size_t kKeyEnd = kKeyAt + 2;

constexpr uint16_t Key(char a, char b) {
  return static_cast<uint16_t>(static_cast<unsigned char>(a) << 8 |
                               static_cast<unsigned char>(b));
}

constexpr uint16_t KeyOf(const Rule& rule) {
  const size_t at = rule.piece == Piece::kFirst ? kKeyAt : 0;
  return Key(rule.literal[at], rule.literal[at + 1]);
}

// Every literal is long enough to hold the key, so a text that is too short
// for the key matches no rule.
constexpr bool KeysFit() {
  for (const Rule& rule : kRules) {
    const size_t need = rule.piece == Piece::kFirst ? kKeyEnd : 2;
    if (rule.literal.size() < need) return false;
  }
  return true;
}
static_assert(KeysFit());

// The rules' keys, worked out once.
constexpr size_t kRuleCount = sizeof kRules / sizeof kRules[0];
struct RuleKeys {
  uint16_t key[kRuleCount];
};
constexpr RuleKeys MakeRuleKeys() {
  RuleKeys keys{};
  for (size_t i = 0; i < kRuleCount; ++i) keys.key[i] = KeyOf(kRules[i]);
  return keys;
}
constexpr RuleKeys kRuleKeys = MakeRuleKeys();

using internal::CountBytes;
using internal::LowestByte;
using internal::MatchingBytes;

}  // namespace

ANmeaType::Types CNmeaRecord::GetType() {
  const std::string_view text = view();
  if (text.size() < kKeyEnd) return NMEA_UNKNOWN;
  const uint16_t key = Key(text[kKeyAt], text[kKeyAt + 1]);
  for (size_t i = 0; i < kRuleCount; ++i) {
    if (kRuleKeys.key[i] != key) continue;
    const Rule& rule = kRules[i];
    if (SameText(PieceOf(text, rule), rule.literal) &&
        fields_.commas == static_cast<size_t>(rule.commas)) {
      return rule.type;
    }
  }
  return NMEA_UNKNOWN;
}

CString CNmeaRecord::GetSection(int n) { return CString(Field(n)); }

int CNmeaRecord::Count(char c) {
  if (c == ',') return static_cast<int>(fields_.commas);
  const std::string_view text = view();
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

std::string_view CNmeaRecord::FieldPastIndex(int n) const {
  if (n < 0 || !fields_.more) return {};
  // The separators up to end[count - 1] are all recorded: look on after it.
  const size_t from =
      fields_.count == 0 ? 0 : fields_.end[fields_.count - 1] + 1;
  return internal::NmeaField(view().substr(from),
                             n - static_cast<int>(fields_.count));
}

void CNmeaRecord::TextChanged(CString& self, size_t kept) {
  static_cast<CNmeaRecord&>(self).IndexFields(kept);
}

// Extends the index over the bytes from `kept` on; the index of the first
// `kept` bytes stands, since a change that keeps them leaves their
// separators where they were and appends after them.
void CNmeaRecord::IndexFields(size_t kept) {
  const std::string_view text = view();
  FieldIndex& index = fields_;
  if (kept == 0) {
    index.count = 0;
    index.more = false;
    index.commas = 0;
  }
  // Positions up to 2^32 - 1 are recorded; fields past them are looked for
  // when asked.
  const size_t recordable =
      std::min<size_t>(text.size(), size_t{UINT32_MAX} + 1);  // [0, 2^32]
  const unsigned char* const bytes =
      reinterpret_cast<const unsigned char*>(text.data());
  size_t i = kept;
  uint32_t count = index.count;
  size_t commas = index.commas;
  // The positions of the separators marked in `separators` (bit k: byte
  // base + k), as long as slots are free.
  const auto take = [&](uint64_t separators, size_t base) {
    for (; separators != 0 && count < FieldIndex::kRecorded;
         separators &= separators - 1) {
      index.end[count++] = static_cast<uint32_t>(
          base + static_cast<size_t>(__builtin_ctzll(separators)));
    }
  };
  // Sixty-four bytes at a time, then sixteen (a separator comes every few
  // bytes, too often for a branch per byte to be predicted): the masks of a
  // chunk's blocks are made independently of each other, and its separators
  // taken in one loop, whose end is then the only branch that depends on the
  // text. An append to a text already past the recordable positions starts
  // beyond them: nothing to record then.
  for (;
       count < FieldIndex::kRecorded && i < recordable && recordable - i >= 64;
       i += 64) {
    uint64_t separators = 0, comma_bits = 0;
    for (int block = 0; block < 4; ++block) {
      const internal::SeparatorMasks masks =
          internal::Separators16(bytes + i + 16 * block);
      separators |= uint64_t{masks.separators} << (16 * block);
      comma_bits |= uint64_t{masks.commas} << (16 * block);
    }
    commas += internal::CountBits(comma_bits);
    take(separators, i);
  }
  // Blocks of sixteen; the last of a text of sixteen bytes or more is its
  // last sixteen, the bits of the bytes before `i` (taken already) dropped.
  while (count < FieldIndex::kRecorded && i < recordable && recordable >= 16) {
    const size_t start = std::min(i, recordable - 16);
    const auto skip = static_cast<uint32_t>(i - start);  // [0, 15]
    const internal::SeparatorMasks masks =
        internal::Separators16(bytes + start);
    commas += internal::CountBits(masks.commas >> skip);
    take(masks.separators >> skip << skip, start);
    i = start + 16;
  }
  // A text shorter than sixteen bytes: eight at a time, then one by one.
  for (; count < FieldIndex::kRecorded && i < recordable && recordable - i >= 8;
       i += 8) {
    const uint64_t word = internal::DecodeLe<uint64_t>(bytes + i);
    const uint64_t comma_bytes = MatchingBytes(word, ',');
    uint64_t separators = comma_bytes | MatchingBytes(word, '*');
    commas += CountBytes(comma_bytes);
    for (; separators != 0 && count < FieldIndex::kRecorded;
         separators &= separators - 1) {
      index.end[count++] = static_cast<uint32_t>(i + LowestByte(separators));
    }
  }
  for (; count < FieldIndex::kRecorded && i < recordable; ++i) {
    const char c = text[i];
    const bool comma = c == ',';
    index.end[count] = static_cast<uint32_t>(i);  // kept by a separator
    count += static_cast<uint32_t>(comma || c == '*');
    commas += comma;
  }
  // With every slot taken (perhaps within the last word read) or positions
  // past 32 bits, fields may lie beyond the recorded ones; the rest of the
  // text only counts its commas.
  if (count == FieldIndex::kRecorded || i < text.size()) index.more = true;
  if (i < text.size()) {
    const std::string_view rest = text.substr(i);
    commas += static_cast<size_t>(std::count(rest.begin(), rest.end(), ','));
  }
  index.count = count;
  index.commas = commas;
}

}  // namespace gnssrec
