// SPDX-License-Identifier: BSD-2-Clause
// Where the nmea subcommand puts its decoded sentences: one sink per output
// format, each writing a line as it comes.
#ifndef GNSSREC_TOOLS_MAPS_NMEASINKS_H_
#define GNSSREC_TOOLS_MAPS_NMEASINKS_H_

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "gnssrec/gnssrec.h"
#include "maps/MapOutput.h"
#include "maps/NmeaDecode.h"
#include "toolkit/Format.h"

namespace gnssrec::tool {

// One decoded input line.
struct NmeaLine {
  const std::string& file;  // the file's name ("<stdin>" for standard input)
  size_t number;            // the line's number in its file, from 1
  size_t index;             // the line's number over every file, from 1
  CNmeaRecord& record;      // holding the sentence
  const Decoded& decoded;
};

class NmeaSink {
 public:
  virtual ~NmeaSink() = default;
  virtual void Put(const NmeaLine& line) = 0;
  // After the last line (the end of every file).
  virtual void End() {}
};

// The sink of `format` (a header, if the format has one, is written now).
// With `several_files` every line also names its file.
std::unique_ptr<NmeaSink> MakeNmeaSink(Format format, std::ostream& out,
                                       bool several_files);

// The sink of a map format: the fixes drawn as points and tracks.
std::unique_ptr<NmeaSink> MakeMapSink(MapFormat format, std::ostream& out,
                                      std::optional<GgaReference> reference,
                                      GeoidModel* geoid);

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_MAPS_NMEASINKS_H_
