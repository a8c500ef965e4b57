// SPDX-License-Identifier: BSD-2-Clause
// The nmea subcommand's decoder.
#include "maps/NmeaDecode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "maps/Fix.h"
#include "toolkit/Instant.h"
#include "toolkit/Sentences.h"

namespace gnssrec::tool {
namespace {

// Takes radians, as the record's getters give them, and stores the angles in both units. The order
// of the calls is the order in which the outputs show the fields.
void PutPosition(DecodedFields& f, double lat, double lon, double height) {
  f.SetDouble("lat_deg", lat * kRadToDeg);
  f.SetDouble("lon_deg", lon * kRadToDeg);
  f.SetDouble("lat_rad", lat);
  f.SetDouble("lon_rad", lon);
  f.SetDouble("height", height);
}

}  // namespace

namespace {

// One of 64 bits for a key, from its length, its first two bytes and its
// last: every key the decoder sets has a bit of its own, so that setting a
// new key does not search the ones set before (a key that shares a bit is
// searched for).
uint64_t KeyBit(std::string_view key) {
  const auto at = [&](size_t i) {
    // A position past the end counts as 0, so empty and one-byte keys need no case of their own.
    return i < key.size() ? static_cast<unsigned char>(key[i]) : 0u;
  };
  const size_t last = key.empty() ? 0 : key.size() - 1;
  // For "lat_deg" the sum is 7 + 108 + 97 + 3 * 103 = 521, and 521 & 63 = 9, so it has bit 9. The
  // mask keeps the shift below 64, beyond which it would be undefined.
  return uint64_t{1} << ((key.size() + at(0) + at(1) + 3 * at(last)) & 63);
}

}  // namespace

// Gives the slot to write for a key: the one it already has, or the next free one. A clear bit in
// keys_ proves the key is new; a set bit may come from another key, so the names are then
// compared.
FieldValue& DecodedFields::Slot(std::string_view key, FieldValue::Kind kind) {
  FieldValue* v = nullptr;
  const uint64_t bit = KeyBit(key);
  if ((keys_ & bit) != 0) {
    for (size_t i = 0; i < size_ && v == nullptr; ++i) {
      if (items_[i].key == key) v = &items_[i];
    }
  }
  keys_ |= bit;
  if (v == nullptr) {
    // Only the decoder below sets keys, never more than kCapacity.
    v = &items_[std::min(size_, kCapacity - 1)];
    size_ = std::min(size_ + 1, kCapacity);
    // Only the view is stored, so the key's characters must outlive these fields.
    v->key = key;
  }
  // Clear leaves old values in the slots, so a reused one may still hold the text or number of an
  // earlier sentence. The kind tells which member is current.
  v->kind = kind;
  return *v;
}

void DecodedFields::SetDouble(std::string_view key, double v) {
  Slot(key, FieldValue::Kind::kDouble).number = v;
}
void DecodedFields::SetNumber(std::string_view key, double v) {
  Slot(key, FieldValue::Kind::kNumber).number = v;
}
void DecodedFields::SetInteger(std::string_view key, int64_t v) {
  Slot(key, FieldValue::Kind::kInteger).integer = v;
}
void DecodedFields::SetText(std::string_view key, std::string_view v) {
  // assign reuses the string's storage from earlier sentences when it is large enough.
  Slot(key, FieldValue::Kind::kText).text.assign(v);
}
void DecodedFields::SetTriple(std::string_view key, const double (&v)[3]) {
  FieldValue& slot = Slot(key, FieldValue::Kind::kTriple);
  std::copy(v, v + 3, slot.triple);
}

const FieldValue* DecodedFields::Find(std::string_view key) const {
  for (const FieldValue& v : *this) {
    if (key == v.key) return &v;
  }
  return nullptr;
}

void AppendJson(std::string& out, const FieldValue& v) {
  switch (v.kind) {
    case FieldValue::Kind::kDouble:
      AppendJsonDouble(out, v.number);
      return;
    case FieldValue::Kind::kNumber:
      AppendJsonNumber(out, v.number);
      return;
    case FieldValue::Kind::kInteger:
      AppendJsonInteger(out, v.integer);
      return;
    case FieldValue::Kind::kText:
      AppendJsonString(out, v.text);
      return;
    case FieldValue::Kind::kTriple:
      out += '[';
      for (int i = 0; i < 3; ++i) {
        if (i > 0) out += ',';
        // A NaN marks a value the sentence did not carry; it keeps its place as an empty string,
        // so that the other values stay at their positions.
        if (std::isnan(v.triple[i])) {
          out += "\"\"";
        } else {
          AppendJsonDouble(out, v.triple[i]);
        }
      }
      out += ']';
      return;
  }
}

std::string Cell(const FieldValue& v) {
  switch (v.kind) {
    case FieldValue::Kind::kDouble:
      // For a value that is not finite, DoubleToJson gives a JSON string; get takes its text
      // without the quotes a cell should not have.
      return std::isfinite(v.number)
                 ? ShortestDouble(v.number)
                 : DoubleToJson(v.number).get<std::string>();
    case FieldValue::Kind::kNumber:
      return ShortestDouble(v.number);
    case FieldValue::Kind::kInteger:
      return std::to_string(v.integer);
    case FieldValue::Kind::kText:
      return v.text;
    case FieldValue::Kind::kTriple:
      break;
  }
  std::string json;
  AppendJson(json, v);
  return json;
}

void Decode(CNmeaRecord& r, const std::optional<GgaReference>& reference,
            GeoidModel* geoid, Decoded& d) {
  // The reason is set only for a refused header, so it must be emptied first or it would carry
  // over from the previous sentence. Kind and checksum are assigned every time.
  d.reason.clear();
  d.fields.Clear();
  const ANmeaType::Types type = r.GetType();
  d.kind = ShownKind(type, r.view());
  d.checksum = ChecksumName(SentenceChecksum(r.view()));
  if (type == ANmeaType::NMEA_UNKNOWN) {
    if (const KnownHeader* h = RefusedHeader(r.view())) {
      d.reason = RefusedReason(*h, r.view());
    }
  }
  DecodedFields& f = d.fields;
  // Shared by the cases below as outputs of the getters. Each is used only after its getter
  // reported success, so a missing value leaves its field out instead of showing as 0.
  double lat = 0, lon = 0, h = 0, x = 0;
  int n = 0;
  switch (type) {
    case ANmeaType::NMEA_GGA: {
      if (r.GGA_GetPos(lat, lon, h)) {
        PutPosition(f, lat, lon, h);
        AnnotateSeparation(r, geoid, f);
      }
      // Without a reference the time is the time of day: read once.
      double tod = 0;
      // Without a reference the second test is skipped and x is not filled, which is why the time
      // below is chosen by the same condition.
      if (GgaTimeOfDay(r, tod) &&
          (!reference || ShownGgaTime(r, reference, x))) {
        f.SetDouble("time", reference ? x : tod);
        if (reference) {
          const std::string iso = IsoDateTime(mTime(x));
          // An instant that has no ISO text leaves the field out, while the number in `time`
          // stays.
          if (!iso.empty()) f.SetText("time_iso", iso);
        }
        f.SetDouble("time_of_day", tod);
      }
      if (r.GGA_GetQuality(n)) f.SetInteger("quality", n);
      if (r.GGA_GetNumSats(n)) f.SetInteger("sats", n);
      if (r.GGA_GetHdop(x)) f.SetDouble("hdop", x);
      const GgaCorrections c = ShownGgaCorrections(r);
      if (c.age) f.SetDouble("age", *c.age);
      if (c.station) f.SetInteger("station", *c.station);
      break;
    }
    case ANmeaType::NMEA_GGK: {
      if (r.GGK_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      // A GGK carries its own date, so its time needs no reference.
      if (r.GGK_GetTime(x)) {
        f.SetDouble("time", x);
        const std::string iso = IsoDateTime(mTime(x));
        if (!iso.empty()) f.SetText("time_iso", iso);
        // An infinite or NaN time has no place within a day.
        if (std::isfinite(x)) f.SetDouble("time_of_day", TimeOfDay(x));
      }
      if (r.GGK_GetPdop(x)) f.SetDouble("pdop", x);
      if (r.GGK_GetQuality(n)) f.SetInteger("quality", n);
      if (r.GGK_GetNumSats(n)) f.SetInteger("sats", n);
      break;
    }
    case ANmeaType::NMEA_ADV110:
      if (r.ADV110_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      break;
    case ANmeaType::NMEA_CMD_DATA: {
      ANmeaType::CmdType mode;
      if (r.CMD_DATA_Get(mode)) f.SetText("mode", ModeName(mode));
      break;
    }
    case ANmeaType::NMEA_CMD_REF_MOV:
      if (r.CMD_REF_MOV_GetStationID(n)) f.SetInteger("station", n);
      if (r.CMD_REF_MOV_GetPos(lat, lon, h)) PutPosition(f, lat, lon, h);
      break;
    case ANmeaType::NMEA_CMD_REF_DIST:
      if (r.CMD_REF_DIST_GetDistance(x)) f.SetDouble("distance", x);
      break;
    case ANmeaType::NMEA_CMD_STATIONS: {
      // Only the values the sentence carries: unset outputs are told apart
      // by a NaN the getter leaves alone.
      double a = std::nan(""),
             v[3] = {std::nan(""), std::nan(""), std::nan("")};
      // INT32_MIN stands for "not set", since an integer has no NaN.
      int count = INT32_MIN;
      r.CMD_ReqStations(a, count, v);
      if (!std::isnan(a)) f.SetDouble("value", a);
      if (count != INT32_MIN) f.SetInteger("count", count);
      // One value is enough to show the triple; those still NaN appear in it as empty strings.
      if (!std::isnan(v[0]) || !std::isnan(v[1]) || !std::isnan(v[2]))
        f.SetTriple("values", v);
      break;
    }
    case ANmeaType::NMEA_USER: {
      CString id;
      // Text fields hold UTF-8, while the record holds 8-bit text.
      if (r.USER_GetUserId(id)) f.SetText("user_id", Latin1ToUtf8(id.view()));
      break;
    }
    case ANmeaType::NMEA_GPUID:
      // Both fields are set without a test, so they appear even when their text is empty.
      f.SetText("project", Latin1ToUtf8(r.GPUID_GetProject().view()));
      f.SetText("details", Latin1ToUtf8(r.GPUID_GetProjectDetails().view()));
      break;
    // Other types have no fields here; kind, checksum and any reason are already filled in.
    default:
      break;
  }
}

}  // namespace gnssrec::tool
