// SPDX-License-Identifier: BSD-2-Clause
// gnssrec stats: the session-quality figures of each file and of each user
// the USER sentences name.
#include <cmath>
#include <iostream>
#include <map>
#include <memory>

#include "Commands.h"
#include "gnssrec/gnssrec.h"
#include "maps/SessionQuality.h"
#include "toolkit/Format.h"
#include "toolkit/Instant.h"
#include "toolkit/JsonText.h"
#include "toolkit/Limits.h"
#include "toolkit/LineSource.h"
#include "toolkit/Output.h"
#include "toolkit/Progress.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {
namespace {

// Users beyond this many are counted in their file's figures only, so that
// a log naming a new user on every line stays in bounded memory.
constexpr size_t kMaxUsers = 1000;

// Nested objects as "outer.inner" keys, for the table.
void Flatten(const Json& j, const std::string& prefix, Json& out) {
  for (const auto& item : j.items()) {
    const std::string key = prefix + item.key();
    if (item.value().is_object()) {
      Flatten(item.value(), key + ".", out);
    } else {
      out[key] = item.value();
    }
  }
}

class StatsWriter {
 public:
  StatsWriter(std::ostream& out, Format format) : out_(out), format_(format) {}

  void Write(const Json& scope, const SessionFigures& figures) {
    Json row = scope;
    const Json values = SessionFiguresJson(figures);
    for (const auto& item : values.items()) row[item.key()] = item.value();
    if (format_ == Format::kJsonl) {
      out_ << DumpJson(row) << "\n";
      return;
    }
    Json flat = Json::object();
    Flatten(row, "", flat);
    if (any_) out_ << "\n";
    any_ = true;
    PrintKeyValues(out_, flat, "", 28, false);
  }

 private:
  std::ostream& out_;
  Format format_;
  bool any_ = false;
};

}  // namespace

int RunStats(const StatsOptions& options) {
  const std::optional<Format> format = ChooseFormat(options.format, false);
  if (!format) {
    std::cerr << "gnssrec: stats: --format must be jsonl or table\n";
    return kExitUsage;
  }
  SessionQualityOptions quality;
  if (!IsoReference("stats", options.reference, quality.reference))
    return kExitUsage;
  if (!(options.gap > 0) || !std::isfinite(options.gap)) {
    std::cerr << "gnssrec: stats: --gap must be a positive number of seconds\n";
    return kExitUsage;
  }
  quality.gap_seconds = options.gap;
  std::vector<std::string> files = options.files;
  if (files.empty()) files.push_back("-");

  StatsWriter writer(Stdout(), *format);
  // Users in the order they first appear.
  std::vector<std::string> user_order;
  std::map<std::string, SessionQuality> users;
  bool users_capped = false;

  RecordPtr holder(new CNmeaRecord);
  auto& record = static_cast<CNmeaRecord&>(*holder);
  Progress progress(Progress::TotalSize(files), options.quiet);
  std::unique_ptr<SessionQuality> file_figures;
  std::string file_name;
  SessionQuality* user = nullptr;
  auto end_file = [&] {
    if (!file_figures) return;
    Json scope = Json::object();
    scope["file"] = file_name;
    writer.Write(scope, file_figures->Figures());
    file_figures.reset();
  };
  LineSource lines(
      files, &progress,
      [&](const std::string& file, size_t line, const std::string&) {
        // A line too long to take counts with its file's lines
        // (a file that cannot be read has no figures).
        if (line == 0 || !file_figures || file != file_name) return;
        file_figures->AddUnreadable();
        if (user != nullptr) user->AddUnreadable();
      });
  std::string line;
  while (lines.Next(line, kMaxLineBytes)) {
    if (!file_figures || lines.file() != file_name || lines.number() == 1) {
      end_file();
      // A reader that went away ends the run.
      if (!Stdout().ok()) break;
      file_name = lines.file();
      file_figures = std::make_unique<SessionQuality>(quality);
      user = nullptr;  // a new file is a new connection
    }
    record = CString(line);
    if (record.GetType() == ANmeaType::NMEA_USER) {
      CString id;
      if (record.USER_GetUserId(id)) {
        const std::string name = Latin1ToUtf8(id.view());
        auto it = users.find(name);
        if (it == users.end() && users.size() < kMaxUsers) {
          it = users.emplace(name, SessionQuality(quality)).first;
          user_order.push_back(name);
        } else if (it == users.end() && !users_capped) {
          users_capped = true;
          std::cerr << "gnssrec: stats: more than " << kMaxUsers
                    << " users; the others count in their files only\n";
        }
        user = it != users.end() ? &it->second : nullptr;
      }
    }
    file_figures->Add(record, lines.number());
    if (user != nullptr) user->Add(record, lines.number());
  }
  end_file();
  progress.Finish();
  for (const std::string& name : user_order) {
    Json scope = Json::object();
    scope["user"] = name;
    writer.Write(scope, users.at(name).Figures());
  }
  if (!FinishStdout()) return kExitBadInput;
  return lines.problems() > 0 || users_capped ? kExitBadInput : kExitOk;
}

}  // namespace gnssrec::tool
