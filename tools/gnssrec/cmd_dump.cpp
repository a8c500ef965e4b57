// SPDX-License-Identifier: BSD-2-Clause
// gnssrec dump: print the records of an archive byte stream (inflated first
// when it is compressed). The records are found one after another by their
// headers; on a large file their checks and text are made on several
// threads, in runs written in input order.
#include <iostream>
#include <memory>

#include "Commands.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"
#include "toolkit/InOrder.h"
#include "toolkit/Input.h"
#include "toolkit/JsonText.h"
#include "toolkit/Limits.h"
#include "toolkit/Output.h"
#include "toolkit/Progress.h"
#include "toolkit/RecordReader.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {
namespace {

std::string Hex32(unsigned long v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", v);
  return buf;
}

// What dump prints of one loaded record (kOk or kTruncated), appended to
// `out`, with its messages appended to `errors`. `first`: no record was
// printed before it. False when the record is reported as bad.
bool PrintRecord(const LoadResult& r, std::string_view bytes, size_t offset,
                 Format format, bool first, const std::string& where,
                 std::string& out, std::string& errors) {
  bool good = true;
  if (r.status == LoadStatus::kTruncated) {
    errors += where + std::to_string(offset) + ": " + r.kind->class_name +
              " version " + std::to_string(r.version) +
              " cut short by the end of the input\n";
    good = false;
  } else if (StoresBackDifferently(r, bytes)) {
    errors += where + std::to_string(offset) + ": " + r.kind->class_name +
              " holds bytes the library would not write (it loads, but "
              "does not store back the same)\n";
    good = false;
  }
  if (format == Format::kJsonl) {
    AppendDumpLine(*r.record, *r.kind, r.version, offset, out);
    out += '\n';
  } else {
    StringStream table(out);
    if (!first) table << "\n";
    table << r.kind->class_name << " at offset " << offset << " (version "
          << r.version << ", " << r.size << " bytes)\n";
    PrintKeyValues(table, RecordToJson(*r.record, *r.kind), "  ", 18, true);
  }
  return good;
}

// Records found in a row, printed on a thread of their own.
struct RecordRun {
  struct Item {
    LoadResult loaded;
    size_t offset;  // in the stream
    size_t at;      // of its bytes in `bytes`
  };
  std::vector<Item> items;
  std::string bytes;  // every item's bytes, one after another
  size_t first = 0;   // records printed before the run
  std::string out, errors;
  bool good = true;

  // Empty, for the records from number `first` on; the storage is kept.
  void Reset(size_t first_record) {
    items.clear();
    bytes.clear();
    out.clear();
    errors.clear();
    first = first_record;
    good = true;
  }
};

constexpr size_t kRunBytes = 256 << 10;

}  // namespace

int RunDump(const DumpOptions& options) {
  const std::optional<Format> format = ChooseFormat(options.format, false);
  if (!format) {
    std::cerr << "gnssrec: dump: --format must be jsonl or table\n";
    return kExitUsage;
  }
  Progress progress(Progress::TotalSize({options.file}), options.quiet);
  InputFile in;
  in.CountOn(&progress);
  if (const int code = OpenInputFor(in, options.file, "")) return code;
  FdStream& out = Stdout();
  const std::string where = "gnssrec: " + in.name() + ": offset ";
  const unsigned jobs = JobsFor(options.jobs, in);
  int exit_code = kExitOk;
  size_t count = 0;
  std::string line;  // one record's text, reused record after record
  // With several threads, the records are collected into runs; a run's
  // messages and text are written when it is the oldest and done. Once a
  // write has failed, the runs still printing are dropped.
  InOrder<RecordRun> runs(
      jobs,
      [&](RecordRun& run) {
        size_t printed = run.first;
        for (const RecordRun::Item& item : run.items) {
          run.good &= PrintRecord(
              item.loaded, std::string_view(run.bytes).substr(item.at),
              item.offset, *format, printed++ == 0, where, run.out, run.errors);
        }
      },
      [&](RecordRun& run) {
        if (!out.ok()) return;
        std::cerr << run.errors;
        out.write(run.out.data(), static_cast<std::streamsize>(run.out.size()));
        if (!run.good) exit_code = kExitBadInput;
        run.items.clear();  // the records, not kept for the next run
      });
  std::unique_ptr<RecordRun> run;
  RecordReader reader(in, kMaxRecordBytes);
  while (out.ok() && reader.Next()) {
    LoadResult& r = reader.loaded();
    const size_t offset = reader.offset();
    using S = LoadStatus;
    if (r.status == S::kShortHeader || r.status == S::kForeign ||
        r.status == S::kTooNew) {
      // The stream cannot be followed past here: what came before is
      // written first.
      if (run) runs.Launch(std::move(run));
      runs.Finish();
      if (r.status == S::kShortHeader) {
        std::cerr << where << offset << ": " << reader.bytes().size()
                  << " byte(s) left, too few for a record header\n";
      } else if (r.status == S::kForeign) {
        std::cerr << where << offset << ": foreign record header (tag " << r.tag
                  << ", checksum " << Hex32(r.checksum) << "); stopping\n";
      } else {
        std::cerr << where << offset << ": " << r.kind->class_name
                  << " version " << r.version
                  << " is newer than this library reads; stopping\n";
      }
      exit_code = kExitBadInput;
      break;
    }
    if (jobs == 1) {
      line.clear();
      std::string errors;
      if (!PrintRecord(r, reader.bytes(), offset, *format, count == 0, where,
                       line, errors)) {
        exit_code = kExitBadInput;
      }
      if (!errors.empty()) std::cerr << errors;
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
    } else {
      if (!run) {
        run = runs.Spare();
        run->Reset(count);
      }
      run->items.push_back({std::move(r), offset, run->bytes.size()});
      run->bytes.append(
          reader.bytes().substr(0, run->items.back().loaded.size));
      if (run->bytes.size() >= kRunBytes) runs.Launch(std::move(run));
    }
    ++count;
  }
  if (run && out.ok()) runs.Launch(std::move(run));
  runs.Finish();
  if (reader.too_long()) {
    std::cerr << where << reader.offset() << ": a record longer than "
              << kMaxRecordBytes << " bytes; stopping\n";
    return kExitBadInput;
  }
  if (in.failed()) {
    std::cerr << "gnssrec: " << in.error() << "\n";
    exit_code = kExitBadInput;
  }
  return FinishStdout() ? exit_code : kExitBadInput;
}

}  // namespace gnssrec::tool
