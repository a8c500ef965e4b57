// SPDX-License-Identifier: BSD-2-Clause
// The session report of `gnssrec report`: one self-contained HTML page with
// the track to scale; the session-quality figures of `gnssrec stats` (the
// same SessionQuality computation) with the list of GGA gaps; fix quality,
// satellites, DOP, age of corrections and height over time; and the
// sentences the session held.
#ifndef GNSSREC_TOOLS_MAPS_REPORT_H_
#define GNSSREC_TOOLS_MAPS_REPORT_H_

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "maps/Fix.h"
#include "maps/SessionQuality.h"

namespace gnssrec::tool {

// Text of the input as HTML: markup characters escaped, 8-bit bytes as their
// Latin-1 characters, control characters as U+FFFD.
std::string HtmlText(std::string_view latin1);

class SessionReport {
 public:
  // The first lines of each kind of error are listed; every one is counted.
  static constexpr size_t kListedErrors = 200;

  explicit SessionReport(
      std::optional<double> reference,
      double gap_seconds = SessionQualityOptions().gap_seconds);

  // Takes the next sentence of `file`; `line` is its number in that file.
  void Line(CNmeaRecord& record, const std::string& file, size_t line);
  // A line that could not be read as a sentence (too long), or with `line`
  // 0 a file that could not be read.
  void Unreadable(const std::string& file, size_t line, const std::string& why);

  // Writes the page. Memory: a few dozen bytes per fix, the drawing is
  // thinned to what the page can show, the statistics use every fix.
  void Write(std::ostream& out, const std::vector<std::string>& inputs);

 private:
  struct Point {
    double lat, lon;
    double time;  // NaN when the sentence had none
    uint32_t line;
    int16_t sats;  // -1: absent
    float dop;     // NaN: absent
    float age;     // of the corrections; NaN: absent
    float height;  // NaN: not finite
    uint8_t fix_class;
    bool date_known;
    bool cut_before;  // the track is cut between this and the previous point
  };
  struct Problem {
    std::string file;
    size_t line;
    std::string what;
    std::string text;
  };

  void Note(std::vector<Problem>& list, size_t& count, const std::string& file,
            size_t line, const std::string& what, std::string_view text);
  void NoteNoFix(CNmeaRecord& record);
  void PlaceUndatedTimes();
  void WriteSummary(std::ostream& out, const SessionFigures& figures);
  void WriteGaps(std::ostream& out, const SessionFigures& figures);
  void WriteTrack(std::ostream& out);
  void WriteSeries(std::ostream& out);
  void WriteSentences(std::ostream& out);

  FixDecoder decoder_;
  SessionQuality quality_;
  // The class of the last GGA fix: an ADV 110 position, which has no quality
  // field, is drawn with the quality in force.
  std::optional<uint8_t> gga_class_;
  std::vector<Point> points_;
  // The GGA without a fix, drawn in the quality band only.
  struct NoFix {
    double time;
    uint32_t points_before;  // how many fixes came before it
    bool dated;
  };
  std::vector<NoFix> no_fix_;
  std::optional<double> reference_;
  bool cut_pending_ = false;
  std::map<std::string, size_t> kinds_;
  std::vector<Problem> errors_;
  size_t error_count_ = 0;
  std::vector<Problem> unknown_;
  size_t unknown_count_ = 0;
  std::vector<Problem> refused_;  // "GGA?" and the like
  size_t refused_count_ = 0;
  size_t lines_ = 0;
  std::string user_, project_;
  std::optional<Fix> last_;
};

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_MAPS_REPORT_H_
