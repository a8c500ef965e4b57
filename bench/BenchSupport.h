// SPDX-License-Identifier: BSD-2-Clause
// Shared pieces of the benchmarks: the sessions, and a heap-allocation
// counter (the benchmark binary replaces the global allocation functions).
#ifndef GNSSREC_BENCH_BENCHSUPPORT_H_
#define GNSSREC_BENCH_BENCHSUPPORT_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace gnssrec::bench {

// Heap allocations made by the whole process so far.
uint64_t Allocations();

// The lines of a session file (CR LF or LF); empty when it cannot be read.
const std::vector<std::string>& SampleSession();
const std::vector<std::string>& BigSession();
// The big session as a receiver's mixed log (generated at build time).
const std::vector<std::string>& MixedLog();
// Real receiver captures, when the environment names a folder of them in
// GNSSREC_NMEA_LOGS: the lines of every file in it, in name order, without
// the '#' comment lines of the capture files. Empty otherwise.
const std::vector<std::string>& CapturedLogs();

}  // namespace gnssrec::bench

#endif  // GNSSREC_BENCH_BENCHSUPPORT_H_
