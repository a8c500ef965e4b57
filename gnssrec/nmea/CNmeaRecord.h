// SPDX-License-Identifier: BSD-2-Clause
// CNmeaRecord: one NMEA 0183 sentence from a rover user, with who sent it and
// when.
//
// The record is itself the sentence: it derives from CString, and the
// string's value is the text every classification and getter reads. The
// record finds where the fields of its text lie once, whenever the text is
// set or changed (by any CString operation, also through a CString
// reference), and every getter reads that one split; a getter never writes
// to the record, so any number of threads may read one record at once. The
// record never rewrites the text. Fields count from 0 at the header ("$GPGGA");
// a field is seen only when a ',' or '*' ends it, so the checksum digits and
// the last field of a sentence without '*' are never read. The checksum is not
// verified.
//
// Numbers are read as the C library reads them in the "C" locale, whatever
// locale the host has set; where the C library leaves a result undefined
// (an integer field beyond int), the value saturates at the int limits (see
// gnssrec/nmea internal number reading for "%u").
//
// Archive (tag 2014, version 3): int L1 + sentence bytes, int L2 + user name,
// int L3 + group name, double receive time, double connect time, int L4 +
// phone number, int L5 + creator name; 46 + L1 + ... + L5 bytes in all. The
// sender is not stored. Loading empties the sentence, then reads what the
// version holds (1: the sentence; 2: also user, group, times, phone; 3: also
// the creator). When the bytes run out, a text whose length cannot be read
// comes out empty, a text gets only the bytes that are there, a time keeps
// its old value, and 1 is returned; 0 only for a foreign or newer header.
#ifndef GNSSREC_NMEA_CNMEARECORD_H_
#define GNSSREC_NMEA_CNMEARECORD_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gnssrec/core/RoverMetadata.h"
#include "gnssrec/nmea/ANmeaRecord.h"
#include "gnssrec/platform/CString.h"
#include "gnssrec/platform/Export.h"

namespace gnssrec {

class GNSSREC_API CNmeaRecord : public CString, public ANmeaRecord {
 public:
  static constexpr const char* kClassName = "CNmeaRecord";
  static const char* const ClassName;  // kClassName
  static constexpr unsigned long kTag = 2014;
  static constexpr unsigned short kVersion = 3;

  // Empty sentence and metadata, times 0.0, no sender.
  CNmeaRecord();
  // Copies the sentence text only; the metadata starts empty.
  CNmeaRecord(const CNmeaRecord& other);
  // Copies the text and every field, the sender included.
  CNmeaRecord& operator=(const CNmeaRecord& other);
  // The text itself is set through the string.
  using CString::operator=;

  // NotifyData
  NotifyData* Clone() override;  // a complete copy, sender included
  int Delete() override;         // Release(), then 1
  int Serialize(SOArchive& archive) override;
  long BinarySize() override;  // 46 + the lengths of the five texts
  // Loads like Serialize on a loading archive (same result, cursor and
  // record) and also tells whether the bytes held every value of the loaded
  // version's layout: false when they ran out first, when the header was
  // refused or when the archive is not loading (0, nothing moved).
  int Load(SOArchive& archive, bool& complete);

  // ANmeaRecord
  Types GetType() override;
  bool IsValid(Types type) override;
  CString GetUserNameA() override;
  CString GetGroupName() override;
  double GetReceiveTime() override;
  double GetConnectTime() override;
  CString GetPhoneNumber() override;
  CString GetCreatorName() override;
  ARtcmInterface* GetSender() override;

  // GGA: latitude and longitude in radians (north, east positive) and the
  // height above the ellipsoid (altitude + geoid separation). Outputs are
  // written as each is known: false after the latitude, after both angles,
  // or with all three written when the position is zero in all three.
  bool GGA_GetPos(double& lat, double& lon, double& height) override;
  // The fix time within half a day of `reference` (seconds on a scale whose
  // days start at multiples of 86400): in (reference - 43200, reference +
  // 43200]. Written only when true. A reference farther than the 32-bit
  // range allows keeps the same rule (the day is the floor); a NaN or
  // infinite reference gives false.
  bool GGA_GetTime(double reference, double& time) override;
  bool GGA_GetHdop(double& hdop) override;
  bool GGA_GetQuality(int& quality) override;
  bool GGA_GetNumSats(int& count) override;
  // GGK in the "$PQXR,GGK," form or a talker's form, told by the header.
  // Nothing is written unless all six fields are there; false with both
  // angles written when the unit is not metres.
  bool GGK_GetPos(double& lat, double& lon, double& height) override;
  // Calendar seconds since 1980-01-06 00:00:00 (no zone, no leap seconds)
  // of the sentence's date and time, with calendar carries (hour 24, day 0,
  // month 0, 31 April). Right for every two-digit year (39-99: 1939-1999,
  // 00-38: 2000-2038). Written only when true.
  bool GGK_GetTime(double& time) override;
  bool GGK_GetPdop(double& pdop) override;
  bool GGK_GetQuality(int& quality) override;
  bool GGK_GetNumSats(int& count) override;
  // Signed decimal degrees to radians; the height as written (0.0 when
  // absent). False after writing the latitude when the longitude is absent.
  bool ADV110_GetPos(double& lat, double& lon, double& height) override;
  bool CMD_REF_MOV_GetPos(double& lat, double& lon, double& height) override;
  // The station identifier, or -1 for an empty field; always true.
  bool CMD_REF_MOV_GetStationID(int& id) override;
  bool CMD_REF_DIST_GetDistance(double& distance) override;
  bool CMD_DATA_IsOn(bool& on) override;
  bool USER_GetUserId(CString& id) override;
  bool CMD_DATA_Get(CmdType& mode) override;
  const char* GetBuffer() override;
  int GetBufferLen() override;

  // Destroys the record; it must not be used afterwards.
  virtual void Release();
  virtual void SetUserName(CString name);
  virtual void SetGroupName(CString name);
  virtual void SetReceiveTime(double time);
  virtual void SetConnectTime(double time);
  virtual void SetPhoneNumber(CString number);
  virtual void SetCreatorName(CString name);
  // Fields 3 to 7 of a station request into `a`, `n` and values[0..2]; each
  // output is written only when its field converts. Always true.
  virtual bool CMD_ReqStations(double& a, int& n, double* const values);
  virtual CString GPUID_GetProject();
  virtual CString GPUID_GetProjectDetails();

  void SetSender(ARtcmInterface* sender);
  // GGA field 13, the age of the differential corrections in seconds, and
  // field 14, the reference station that sent them. Read like the other GGA
  // fields ("%lf" and "%u", text after the number ignored, a negative
  // station number wrapping into the int as "%u" stores it): false for an
  // empty field or one that does not start with a number, and then the
  // output is left as it was. Not virtual, so that the virtual slots stay as
  // they are for hosts built against the interface.
  bool GGA_GetCorrectionAge(double& age) const;
  bool GGA_GetStationID(int& id) const;
  // The group name as stored, without the fallback to the user name (what
  // the archive holds).
  CString GetStoredGroupName() const { return meta_.groupName; }
  // Field `n` of the sentence (empty when absent or not terminated), as
  // GetSection gives it but without a copy: a view into the text, valid
  // until the text changes. Read from the record's split of its text.
  std::string_view Field(int n) const {
    if (n >= 0 && static_cast<uint32_t>(n) < fields_.count) {
      const uint32_t begin = n == 0 ? 0 : fields_.end[n - 1] + 1;
      return view().substr(begin, fields_.end[n] - begin);
    }
    return FieldPastIndex(n);
  }

 protected:
  ~CNmeaRecord() override;
  // Field `n` of the sentence (empty when absent or not terminated).
  CString GetSection(int n);
  // How many bytes of the whole text equal `c`.
  int Count(char c);

 private:
  // Where the fields of the text lie: the separators (',' or '*') that end
  // the first fields, and the commas of the whole text. Kept equal to what a
  // scan of the present text gives by the change hook.
  struct FieldIndex {
    static constexpr uint32_t kRecorded = 16;  // fields 0 ... 15
    uint32_t end[kRecorded] = {};  // separator ending field n, n < count
    uint32_t count = 0;            // fields recorded
    // More separators may follow end[count - 1] (all kRecorded taken, or
    // one beyond the 32-bit positions): fields past the recorded ones are
    // then looked for there.
    bool more = false;
    size_t commas = 0;  // ',' bytes of the whole text
  };

  // Serialize (kLoadOnly false) or Load (true) over the record protocol.
  template <bool kLoadOnly>
  int Transfer(SOArchive& archive, bool* complete);
  std::string_view FieldPastIndex(int n) const;
  bool SelectGgk(int& base) const;
  // The change hook: brings the index up to date after a change that kept
  // the first `kept` bytes of the text.
  static void TextChanged(CString& self, size_t kept);
  void IndexFields(size_t kept);

  internal::RoverMetadata meta_;
  FieldIndex fields_;
};

}  // namespace gnssrec

#endif  // GNSSREC_NMEA_CNMEARECORD_H_
