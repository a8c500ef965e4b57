// gnssrec subscribe: print the records that arrive from an MQTT broker as
// dump prints them (plus their topic), or write them to an archive.
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>

#include "Commands.h"
#include "MqttCommands.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"
#include "toolkit/JsonText.h"
#include "toolkit/Output.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {

CLI::App* AddSubscribeCommand(CLI::App& app, SubscribeOptions& o) {
  CLI::App* cmd = app.add_subcommand(
      "subscribe", "Print or archive the records arriving from an MQTT broker");
  cmd->footer(kTopicLayoutHelp);
  cmd->add_option("filters", o.filters, "Topic filters (default: <prefix>/#)");
  cmd->add_option("--archive", o.archive,
                  "Write the records' bytes to this file instead of printing "
                  "them (it appears when the run ends; -: standard output)");
  cmd->add_option("--count", o.count, "Stop after this many records");
  cmd->add_option("--timeout", o.stop_after,
                  "Stop after this many seconds (default: run until --count)");
  cmd->add_option("--connect-timeout", o.mqtt.timeout,
                  "Seconds to wait for the broker's answers")
      ->capture_default_str();
  AddMqttOptions(*cmd, o.mqtt);
  return cmd;
}

int RunSubscribe(const SubscribeOptions& o) {
  mqtt::ConnectOptions connect;
  std::string error;
  if (!MakeConnectOptions(o.mqtt, connect, error)) {
    std::cerr << "gnssrec subscribe: " << error << "\n";
    return kExitUsage;
  }
  if (o.stop_after < 0 || o.stop_after > 1e7) {
    std::cerr << "gnssrec subscribe: --timeout must be 0 ... 1e7 seconds\n";
    return kExitUsage;
  }
  OutputFile archive;
  if (!o.archive.empty() && !archive.Open(o.archive)) {
    std::cerr << "gnssrec: " << archive.error() << "\n";
    return kExitBadInput;
  }

  std::mutex mutex;
  std::condition_variable changed;
  uint64_t records = 0, bad = 0;
  bool done = false, output_failed = false;
  mqtt::Subscriber subscriber([&](mqtt::Received& m) {
    std::lock_guard<std::mutex> lock(mutex);
    if (done) return;
    if (!m.decoded.record) {
      std::cerr << "gnssrec subscribe: " << m.topic << ": " << m.size
                << " byte(s): " << m.decoded.error << "; skipped\n";
      ++bad;
      return;
    }
    if (!o.archive.empty()) {
      archive.write(reinterpret_cast<const char*>(m.payload),
                    static_cast<std::streamsize>(m.size));
      output_failed = !archive.ok();
    } else {
      // A message is a one-record archive: the record is at offset 0.
      Json j;
      j["topic"] = m.topic;
      Json line =
          DumpLine(*m.decoded.record, *m.decoded.kind, m.decoded.version, 0);
      for (auto& item : line.items()) j[item.key()] = std::move(item.value());
      Stdout() << j.dump() << "\n";
      Stdout().Flush();  // each record as it comes
      output_failed = !Stdout().ok();
    }
    ++records;
    if (output_failed || (o.count > 0 && records >= o.count)) done = true;
    changed.notify_all();
  });
  if (!subscriber.Connect(connect, error)) {
    std::cerr << "gnssrec subscribe: " << error << "\n";
    return kExitBadInput;
  }
  std::vector<std::string> filters = o.filters;
  if (filters.empty()) filters.push_back(o.mqtt.prefix + "/#");
  if (!subscriber.Subscribe(filters, o.mqtt.qos, error)) {
    std::cerr << "gnssrec subscribe: " << error << "\n";
    return kExitBadInput;
  }
  bool timed_out = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (o.stop_after > 0) {
      timed_out =
          !changed.wait_for(lock, std::chrono::duration<double>(o.stop_after),
                            [&] { return done; });
    } else {
      changed.wait(lock, [&] { return done; });
    }
    done = true;
  }
  subscriber.Close(1000);

  int code = kExitOk;
  if (!o.archive.empty()) {
    if (!archive.Commit()) {
      std::cerr << "gnssrec: " << archive.error() << "\n";
      code = kExitBadInput;
    }
  } else if (!FinishStdout()) {
    code = kExitBadInput;
  }
  std::cerr << "received " << records << " record(s), " << bad
            << " bad payload(s)\n";
  if (bad > 0) code = kExitBadInput;
  if (timed_out && o.count > 0 && records < o.count) {
    std::cerr << "gnssrec subscribe: " << o.stop_after << " s passed with "
              << records << " of " << o.count << " record(s)\n";
    code = kExitBadInput;
  }
  return code;
}

}  // namespace gnssrec::tool
