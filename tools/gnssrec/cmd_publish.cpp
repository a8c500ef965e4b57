// SPDX-License-Identifier: BSD-2-Clause
// gnssrec publish: send archive records or sentence lines to an MQTT broker,
// one record per message.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <mutex>
#include <thread>

#include "Commands.h"
#include "MqttCommands.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"
#include "toolkit/Input.h"
#include "toolkit/Limits.h"
#include "toolkit/Output.h"
#include "toolkit/RecordReader.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {
namespace {

// What one run did; the counts are read by the signal thread too.
struct Run {
  mqtt::Publisher& publisher;
  std::atomic<size_t> read{0};       // records handed to Send
  std::atomic<size_t> bad_input{0};  // unreadable files, lines or records
  std::atomic<int> stop_signal{0};   // the signal that stopped the run
  bool gave_up = false;              // the broker stalled: input not read on

  // The input is read no further.
  bool Stopped() const { return gave_up || stop_signal != 0; }

  // `where` names the record for a message ("file:line"); it is called
  // only when there is one to print.
  template <typename Where>
  void Send(NotifyData& record, Where where) {
    ++read;
    std::string error;
    if (publisher.Publish(record, error) || stop_signal != 0) return;
    std::cerr << "gnssrec: " << where() << ": " << error;
    if (publisher.client().Stalled()) {
      gave_up = true;
      std::cerr << "; giving up, the rest of the input is not read";
    }
    std::cerr << "\n";
  }

  // One line: what was read, sent, acknowledged and not delivered; every
  // record read and not acknowledged counts as not delivered.
  std::string Summary(const std::string& broker, int qos) const {
    const mqtt::DeliveryCounts d = publisher.Delivery();
    const size_t n = read;
    const size_t unread = bad_input;
    std::string text = "published to " + broker + " at QoS " +
                       std::to_string(qos) + ": " + std::to_string(n) +
                       " record(s), " + std::to_string(d.queued) + " sent, " +
                       std::to_string(d.acknowledged) +
                       (qos == 0 ? " written out, " : " acknowledged, ") +
                       std::to_string(n - d.acknowledged) + " not delivered";
    if (unread > 0) text += ", " + std::to_string(unread) + " unreadable";
    if (stop_signal != 0) {
      text += "; stopped by " + std::string(SignalName(stop_signal));
    }
    if (d.failed > 0) text += "\ngnssrec: last failure: " + d.last_failure;
    return text + "\n";
  }
};

// Every sentence line of one input as a CNmeaRecord carrying the metadata.
void PublishLines(InputFile& in, CNmeaRecord& record, Run& run) {
  std::string line;
  bool too_long = false;
  for (size_t n = 1;
       !run.Stopped() && in.ReadLine(line, kMaxLineBytes, too_long); ++n) {
    const auto where = [&] { return in.name() + ":" + std::to_string(n); };
    if (too_long) {
      std::cerr << "gnssrec: " << where() << ": line longer than "
                << kMaxLineBytes << " bytes, skipped\n";
      ++run.bad_input;
      continue;
    }
    record = CString(line);
    run.Send(record, where);
  }
}

// Every record of one archive, read as dump reads it, each sent as soon as
// it is read; a record that does not load whole is reported and not sent.
void PublishArchive(InputFile& in, Run& run) {
  RecordReader reader(in, kMaxRecordBytes);
  const std::string name = in.name() + ": offset ";
  while (!run.Stopped() && reader.Next()) {
    const LoadResult& r = reader.loaded();
    const auto where = [&] { return name + std::to_string(reader.offset()); };
    using S = LoadStatus;
    if (r.status == S::kShortHeader || r.status == S::kForeign ||
        r.status == S::kTooNew) {
      std::cerr << "gnssrec: " << where()
                << ": not a record this library reads; stopping\n";
      ++run.bad_input;
      return;
    }
    const bool unusual = StoresBackDifferently(r, reader.bytes());
    if (r.status == S::kTruncated || unusual) {
      std::cerr << "gnssrec: " << where() << ": " << r.kind->class_name
                << (r.status == S::kTruncated
                        ? " cut short by the end of the input"
                        : " holds bytes the library would not write")
                << ", not sent\n";
      ++run.bad_input;
    } else {
      run.Send(*r.record, where);
    }
  }
  if (reader.too_long()) {
    std::cerr << "gnssrec: " << name << reader.offset()
              << ": a record longer than " << kMaxRecordBytes
              << " bytes; stopping\n";
    ++run.bad_input;
  }
}

}  // namespace

CLI::App* AddPublishCommand(CLI::App& app, PublishOptions& o) {
  CLI::App* cmd = app.add_subcommand(
      "publish", "Publish archive records or NMEA lines to an MQTT broker");
  cmd->footer(TopicLayoutHelp(true));
  cmd->add_option("files", o.files, "Input files (none or -: standard input)");
  cmd->add_flag("--nmea", o.nmea,
                "Inputs are sentence lines, each sent as a CNmeaRecord");
  cmd->add_option("--user", o.user, "With --nmea: user name of every record");
  cmd->add_option("--group", o.group, "With --nmea: group name");
  cmd->add_option("--phone", o.phone, "With --nmea: phone number");
  cmd->add_option("--creator", o.creator, "With --nmea: creator name");
  cmd->add_option("--network", o.network, "Topic key of NetStationList records")
      ->capture_default_str();
  cmd->add_option("--timeout", o.mqtt.timeout,
                  "Seconds to wait for the broker: to connect, and the most "
                  "time without an acknowledgement while records wait; then "
                  "the run gives up")
      ->capture_default_str();
  AddMqttOptions(*cmd, o.mqtt);
  return cmd;
}

int RunPublish(const PublishOptions& o) {
  mqtt::ConnectOptions connect;
  if (const int code = MakeConnectOptions(o.mqtt, connect)) return code;
  if (!o.nmea && (!o.user.empty() || !o.group.empty() || !o.phone.empty() ||
                  !o.creator.empty())) {
    std::cerr << "gnssrec: --user, --group, --phone and --creator need "
                 "--nmea\n";
    return kExitUsage;
  }
  // Before any thread: only the signal thread below takes them.
  StopSignals signals;
  mqtt::TopicLayout layout;
  layout.prefix = o.mqtt.prefix;
  layout.network = o.network;
  mqtt::Publisher publisher(o.mqtt.qos, layout);
  publisher.SetTimeout(connect.connect_timeout_ms);
  std::string error;
  if (!publisher.Connect(connect, error)) {
    std::cerr << "gnssrec: " << error << "\n";
    return kExitBadInput;
  }
  Run run{publisher};
  // The summary is printed once: by this thread at the end, or by the
  // signal thread when this one is held up in a read that does not end.
  std::mutex summary_mutex;
  bool summarized = false;
  const auto summarize = [&] {
    std::lock_guard<std::mutex> lock(summary_mutex);
    if (summarized) return false;
    summarized = true;
    std::cerr << run.Summary(o.mqtt.broker, o.mqtt.qos);
    return true;
  };
  std::atomic<bool> finished{false};
  const auto watch = [&] {
    while (!finished) {
      // Briefly, since the end of the run waits for this thread to see it.
      const int s = signals.Take(10);
      if (s == 0) continue;
      run.stop_signal = s;
      publisher.client().Abort();
      // The run stops at its next record; give it a moment to get there.
      for (int i = 0; i < 30 && !finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!finished && summarize()) ::_exit(128 + s);
      return;
    }
  };
  // Ends the signal thread however this function is left.
  struct Joiner {
    std::atomic<bool>& finished;
    std::thread thread;
    ~Joiner() {
      finished = true;
      if (thread.joinable()) thread.join();
    }
  } watcher{finished, std::thread(watch)};
  RecordPtr holder(new CNmeaRecord);
  auto& nmea = static_cast<CNmeaRecord&>(*holder);
  nmea.SetUserName(o.user.c_str());
  nmea.SetGroupName(o.group.c_str());
  nmea.SetPhoneNumber(o.phone.c_str());
  nmea.SetCreatorName(o.creator.c_str());

  std::vector<std::string> files = o.files;
  if (files.empty()) files.push_back("-");
  for (const std::string& file : files) {
    if (run.Stopped()) break;
    InputFile in;
    if (in.Open(file, o.nmea ? InputFile::Content::kText
                             : InputFile::Content::kBytes)) {
      if (o.nmea) {
        PublishLines(in, nmea, run);
      } else {
        PublishArchive(in, run);
      }
    }
    if (in.failed()) {
      std::cerr << "gnssrec: " << in.error() << "\n";
      ++run.bad_input;
    }
  }
  publisher.Close(connect.connect_timeout_ms);
  summarize();
  finished = true;
  watcher.thread.join();
  if (run.stop_signal != 0) return 128 + run.stop_signal;
  const mqtt::DeliveryCounts d = publisher.Delivery();
  return run.gave_up || run.read != d.acknowledged || run.bad_input > 0
             ? kExitBadInput
             : kExitOk;
}

}  // namespace gnssrec::tool
