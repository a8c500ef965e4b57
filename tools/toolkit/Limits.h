// SPDX-License-Identifier: BSD-2-Clause
// The bounds the tool's readers keep, whoever reads: the command line and
// the Python module stop at the same lines and records.
#ifndef GNSSREC_TOOLS_TOOLKIT_LIMITS_H_
#define GNSSREC_TOOLS_TOOLKIT_LIMITS_H_

#include <cstddef>

namespace gnssrec::tool {

// The longest line the nmea command reads; a longer one is reported and
// skipped.
constexpr size_t kMaxLineBytes = 1 << 20;
// The longest record dump reads; a longer one ends the dump.
constexpr size_t kMaxRecordBytes = 256 << 20;
// The longest line pack reads (a station list of many stations is long).
constexpr size_t kMaxPackLineBytes = 64 << 20;

}  // namespace gnssrec::tool

#endif  // GNSSREC_TOOLS_TOOLKIT_LIMITS_H_
