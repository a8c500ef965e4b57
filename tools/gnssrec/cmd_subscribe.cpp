// SPDX-License-Identifier: BSD-2-Clause
// gnssrec subscribe: print the records that arrive from an MQTT broker as
// dump prints them (plus their topic), or write them to an archive: whole
// at the end of the run, or appended as they arrive and made durable at an
// interval.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>

#include "Commands.h"
#include "MqttCommands.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"
#include "toolkit/Input.h"
#include "toolkit/JsonText.h"
#include "toolkit/Limits.h"
#include "toolkit/Output.h"
#include "toolkit/RecordReader.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {
namespace {

std::string Reason(const std::string& what, const std::string& path) {
  return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

// An archive that grows record by record: each record goes to the file
// with one write as it arrives, so that a process killed between records
// leaves only whole ones; Sync makes what was written durable (fsync of the
// file and of its folder, so that a new file's name survives too).
class AppendArchive {
 public:
  ~AppendArchive() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Opens `path` for appending, creating it when missing (a link is
  // followed; a FIFO or device is written as it is). An existing regular
  // file must be an archive: one that ends inside a record (the last run
  // was cut off while writing it) is cut back to its last whole record,
  // which is reported in `note`. False with `error` set when it cannot be
  // opened or is not an archive.
  bool Open(const std::string& path, std::string& note, std::string& error) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error = Reason("open", path);
      return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      error = Reason("inspect", path);
      return false;
    }
    regular_ = S_ISREG(st.st_mode);
    if (!regular_ || st.st_size == 0) return true;
    size_t whole = 0;  // bytes of the whole records at the start
    InputFile in;
    if (!in.Open(path)) {
      error = in.error();
      return false;
    }
    RecordReader reader(in, kMaxRecordBytes);
    while (reader.Next()) {
      if (reader.loaded().status != LoadStatus::kOk) break;
      whole = reader.offset() + reader.loaded().size;
    }
    if (in.failed()) {
      error = in.error();
      return false;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    const LoadStatus last = reader.loaded().status;
    if (whole < size && (last == LoadStatus::kForeign ||
                         last == LoadStatus::kTooNew || reader.too_long())) {
      error = path + ": offset " + std::to_string(whole) +
              ": not a record this tool reads; nothing appended to it";
      return false;
    }
    if (whole < size) {
      if (::ftruncate(fd_, static_cast<off_t>(whole)) != 0) {
        error = Reason("cut back", path);
        return false;
      }
      note = path + ": offset " + std::to_string(whole) + ": " +
             std::to_string(size - whole) +
             " byte(s) of a record cut short by an earlier run removed";
    }
    size_ = whole;
    return true;
  }

  // Appends one record. False with `error` set when it could not be written
  // whole; a regular file is then cut back to the records before it.
  bool Write(const unsigned char* data, size_t n, std::string& error) {
    const size_t total = n;
    while (n > 0) {
      const ssize_t w = ::write(fd_, data, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = EIO;
        error = Reason("write", path_);
        if (regular_ && total != n) {
          const int saved = errno;
          if (::ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
            error += "; the record written in part is still there";
          }
          errno = saved;
        }
        return false;
      }
      data += w;
      n -= static_cast<size_t>(w);
    }
    size_ += total;
    ++written_;
    return true;
  }

  // Makes every record written so far durable. False with `error` set.
  bool Sync(std::string& error) {
    if (synced_ == written_) return true;
    if (regular_) {
      if (::fsync(fd_) != 0) {
        error = Reason("sync", path_);
        return false;
      }
      if (!folder_synced_) {
        // The file's name: once is enough, it does not change.
        const size_t slash = path_.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                : path_.substr(0, slash);
        const int dir = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0) {
          error = Reason("sync the folder of", path_);
          if (dir >= 0) ::close(dir);
          return false;
        }
        ::close(dir);
        folder_synced_ = true;
      }
    }
    synced_ = written_;
    last_sync_ = std::chrono::steady_clock::now();
    return true;
  }

  bool Close(std::string& error) {
    const bool synced = Sync(error);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && synced) {
      error = Reason("close", path_);
      return false;
    }
    return synced;
  }

  uint64_t unsynced() const { return written_ - synced_; }
  std::chrono::steady_clock::time_point last_sync() const { return last_sync_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool regular_ = false, folder_synced_ = false;
  size_t size_ = 0;  // of the regular file: its whole records
  uint64_t written_ = 0, synced_ = 0;
  std::chrono::steady_clock::time_point last_sync_ =
      std::chrono::steady_clock::now();
};

// The class a topic of the layout names: the level after the prefix, or
// empty for a topic outside the layout.
std::string_view ClassOfTopic(std::string_view topic,
                              const std::string& prefix) {
  if (topic.size() <= prefix.size() + 1 ||
      topic.substr(0, prefix.size()) != prefix || topic[prefix.size()] != '/') {
    return {};
  }
  topic.remove_prefix(prefix.size() + 1);
  return topic.substr(0, topic.find('/'));
}

}  // namespace

CLI::App* AddSubscribeCommand(CLI::App& app, SubscribeOptions& o) {
  CLI::App* cmd = app.add_subcommand(
      "subscribe", "Print or archive the records arriving from an MQTT broker");
  cmd->footer(TopicLayoutHelp(false));
  cmd->add_option("filters", o.filters, "Topic filters (default: <prefix>/#)");
  cmd->add_option("--archive", o.archive,
                  "Write the records' bytes to this file instead of printing "
                  "them. It appears when the run ends, also by SIGINT, SIGTERM "
                  "or SIGHUP (-: standard output); a run killed outright "
                  "(SIGKILL, power cut) "
                  "leaves it as it was: see --append");
  cmd->add_flag("--append", o.append,
                "With --archive: append each record to the file as it "
                "arrives and make it durable every --sync-seconds (or "
                "--sync-records). A crash loses at most the records of the "
                "last interval: the broker counts a message delivered once "
                "it reached this process");
  cmd->add_option("--sync-seconds", o.sync_seconds,
                  "With --append: seconds between syncs to the disk")
      ->capture_default_str();
  cmd->add_option("--sync-records", o.sync_records,
                  "With --append: also sync after this many records (0: only "
                  "by time)")
      ->capture_default_str();
  cmd->add_option("--count", o.count, "Stop after this many records");
  cmd->add_option("--timeout", o.stop_after,
                  "Stop after this many seconds (default: run until --count "
                  "or SIGINT, SIGTERM, SIGHUP)");
  cmd->add_option("--connect-timeout", o.mqtt.timeout,
                  "Seconds to wait for the broker's answers")
      ->capture_default_str();
  AddMqttOptions(*cmd, o.mqtt);
  return cmd;
}

int RunSubscribe(const SubscribeOptions& o) {
  mqtt::ConnectOptions connect;
  if (const int code = MakeConnectOptions(o.mqtt, connect)) return code;
  const auto usage = [](const std::string& message) {
    std::cerr << "gnssrec: " << message << "\n";
    return kExitUsage;
  };
  if (!(o.stop_after >= 0) || o.stop_after > 1e7) {
    return usage("--timeout must be 0 ... 1e7 seconds");
  }
  if (o.append && o.archive.empty()) return usage("--append needs --archive");
  if (!o.append && (o.sync_records != 0 || o.sync_seconds != 1)) {
    return usage("--sync-seconds and --sync-records need --append");
  }
  if (!(o.sync_seconds > 0) || o.sync_seconds > 86400) {
    return usage("--sync-seconds must be more than 0 and at most 86400");
  }
  std::vector<std::string> filters = o.filters;
  if (filters.empty()) filters.push_back(o.mqtt.prefix + "/#");
  for (const std::string& f : filters) {
    if (!mqtt::IsValidTopicFilter(f)) {
      return usage("\"" + Excerpt(f) +
                   "\" is not a topic filter (not empty; + and # only as "
                   "whole levels, # last)");
    }
  }
  // Before any thread: the network thread must not take the signals.
  StopSignals signals;
  OutputFile archive;
  AppendArchive appended;
  if (o.append) {
    std::string note, error;
    if (!appended.Open(o.archive, note, error)) {
      std::cerr << "gnssrec: " << error << "\n";
      return kExitBadInput;
    }
    if (!note.empty()) std::cerr << "gnssrec: " << note << "\n";
  } else if (!o.archive.empty() && !archive.Open(o.archive)) {
    std::cerr << "gnssrec: " << archive.error() << "\n";
    return kExitBadInput;
  }

  // Printed records, and an archive written straight to its target (standard
  // output, a FIFO), are buffered unless they go to a terminal, and written
  // out at least every kFlushEvery while records arrive, and at the end.
  FdStream* sink = nullptr;  // the output to write out at intervals
  if (o.archive.empty()) {
    sink = &Stdout();
  } else if (!o.append) {
    const std::optional<FileId> id = IdentifyFd(archive.fd());
    if (archive.standard() || !id || !id->regular) sink = &archive;
  }
  const bool line_at_a_time = sink != nullptr && ::isatty(sink->fd()) == 1;
  using Clock = std::chrono::steady_clock;
  constexpr auto kFlushEvery = std::chrono::milliseconds(500);
  bool unflushed = false;             // the sink holds records not written out
  Clock::time_point unflushed_since;  // when the oldest of them came

  std::mutex mutex;
  uint64_t records = 0, bad = 0, mismatched = 0, disconnects = 0;
  bool done = false, output_failed = false, gap = false;
  std::string write_error;
  std::string line;  // a printed record, its storage kept from one to the next
  const auto sync = [&] {  // mutex held
    if (!output_failed && !appended.Sync(write_error)) {
      output_failed = done = true;
    }
  };
  mqtt::Subscriber subscriber([&](mqtt::Received& m) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    if (!m.decoded.record) {
      std::cerr << "gnssrec: " << m.topic << ": " << m.size
                << " byte(s): " << m.decoded.error << "; skipped\n";
      ++bad;
      return;
    }
    const std::string_view named = ClassOfTopic(m.topic, o.mqtt.prefix);
    if (!named.empty() && named != m.decoded.kind->class_name) {
      std::cerr << "gnssrec: " << m.topic << ": holds a "
                << m.decoded.kind->class_name << ", not the class its topic "
                << "names; kept\n";
      ++mismatched;
    }
    if (o.append) {
      output_failed = !appended.Write(m.payload, m.size, write_error);
      if (!output_failed && o.sync_records > 0 &&
          appended.unsynced() >= o.sync_records) {
        sync();
      }
    } else if (!o.archive.empty()) {
      archive.write(reinterpret_cast<const char*>(m.payload),
                    static_cast<std::streamsize>(m.size));
      output_failed = !archive.ok();
    } else {
      // A message is a one-record archive: the record is at offset 0. The
      // line is dump's with the topic in front.
      line.assign("{\"topic\":");
      AppendJsonString(line, m.topic);
      const size_t brace = line.size();
      AppendDumpLine(*m.decoded.record, *m.decoded.kind, m.decoded.version, 0,
                     line);
      line[brace] = ',';
      line += '\n';
      Stdout().write(line.data(), static_cast<std::streamsize>(line.size()));
      output_failed = !Stdout().ok();
    }
    if (!output_failed && sink != nullptr) {
      if (line_at_a_time) {
        output_failed = !sink->Flush();  // each record as it comes
      } else if (!unflushed) {
        unflushed = true;
        unflushed_since = Clock::now();
      }
    }
    if (output_failed) {
      done = true;
      return;
    }
    ++records;
    if (o.count > 0 && records >= o.count) done = true;
  });
  // What became of the connection, as it happens: a gap in what arrived is
  // possible whenever the broker kept no session for this client.
  subscriber.client().SetConnectionHandler([&](const mqtt::ConnectionEvent& e) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!e.connected) {
      ++disconnects;
      if (!o.mqtt.session) gap = true;
      std::cerr << "gnssrec: " << UtcNow() << ": " << o.mqtt.broker << ": "
                << e.reason << "; reconnecting\n";
    } else {
      if (!e.session_present) gap = true;
      std::cerr << "gnssrec: " << UtcNow() << ": " << o.mqtt.broker
                << ": reconnected; "
                << (e.session_present
                        ? "the broker kept the session, nothing is missing"
                        : "the broker holds no session for this client: "
                          "what was published meanwhile is missing")
                << "\n";
    }
  });
  std::string error;
  if (!subscriber.Connect(connect, error) ||
      !subscriber.Subscribe(filters, o.mqtt.qos, error)) {
    std::cerr << "gnssrec: " << error << "\n";
    return kExitBadInput;
  }
  const Clock::time_point end =
      o.stop_after > 0
          ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(o.stop_after))
          : Clock::time_point::max();
  const auto sync_interval = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(o.sync_seconds));
  bool timed_out = false;
  int stop_signal = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (done) break;
      if (o.append && appended.unsynced() > 0 &&
          Clock::now() - appended.last_sync() >= sync_interval) {
        sync();
      }
      if (unflushed && Clock::now() - unflushed_since >= kFlushEvery) {
        unflushed = false;
        if (!sink->Flush()) {
          output_failed = done = true;
          break;
        }
      }
    }
    const Clock::time_point now = Clock::now();
    if (now >= end) {
      timed_out = true;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - now);
    stop_signal = signals.Take(static_cast<int>(
        std::min<std::chrono::milliseconds::rep>(left.count() + 1, 50)));
    if (stop_signal != 0) break;
  }
  const bool down_at_end = !subscriber.client().Connected();
  // What arrives until the connection is closed is still written: at QoS 1
  // and 2 the broker counts it delivered once it reached this process.
  subscriber.Close(1000);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }

  int code = kExitOk;
  if (!write_error.empty()) {
    std::cerr << "gnssrec: " << write_error << "\n";
    code = kExitBadInput;
  }
  if (o.append) {
    if (!appended.Close(error)) {
      std::cerr << "gnssrec: " << error << "\n";
      code = kExitBadInput;
    }
  } else if (!o.archive.empty()) {
    if (!archive.Commit()) {
      std::cerr << "gnssrec: " << archive.error() << "\n";
      code = kExitBadInput;
    }
  } else if (!FinishStdout()) {
    code = kExitBadInput;
  }
  std::cerr << "received " << records << " record(s), " << bad
            << " bad payload(s), " << disconnects << " disconnect(s)";
  if (stop_signal != 0) std::cerr << "; stopped by " << SignalName(stop_signal);
  std::cerr << "\n";
  if (bad + mismatched > 0) code = kExitBadInput;
  if (gap) {
    std::cerr << "gnssrec: the connection was lost "
              << (o.mqtt.session ? "and the broker kept no session"
                                 : "without a persistent session (--session)")
              << ": records published meanwhile may be missing\n";
    code = kExitBadInput;
  }
  if (down_at_end) {
    std::cerr << "gnssrec: the broker was not reachable when the run ended: "
              << subscriber.client().LastConnectionError() << "\n";
    code = kExitBadInput;
  }
  if (timed_out && o.count > 0 && records < o.count) {
    std::cerr << "gnssrec: " << o.stop_after << " s passed with " << records
              << " of " << o.count << " record(s)\n";
    code = kExitBadInput;
  }
  return code;
}

}  // namespace gnssrec::tool
