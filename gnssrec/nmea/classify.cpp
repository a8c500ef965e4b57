// Sentence classification and the field splitter of the NMEA record.
#include <algorithm>
#include <string_view>

#include "gnssrec/nmea/CNmeaRecord.h"
#include "gnssrec/nmea/internal/Fields.h"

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

std::string_view PieceOf(std::string_view text, const Rule& rule) {
  if (rule.piece == Piece::kFirst) return text.substr(0, rule.literal.size());
  if (text.size() <= kTalkerEnd) return {};
  return text.substr(kTalkerEnd, 4);
}

}  // namespace

ANmeaType::Types CNmeaRecord::GetType() {
  const std::string_view text = view();
  if (text.empty()) return NMEA_UNKNOWN;
  const int commas = Count(',');
  for (const Rule& rule : kRules) {
    if (PieceOf(text, rule) == rule.literal && commas == rule.commas) {
      return rule.type;
    }
  }
  return NMEA_UNKNOWN;
}

CString CNmeaRecord::GetSection(int n) { return CString(Field(n)); }

int CNmeaRecord::Count(char c) {
  const std::string_view text = view();
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

std::string_view CNmeaRecord::Field(int n) const {
  return internal::NmeaField(view(), n);
}

}  // namespace gnssrec
