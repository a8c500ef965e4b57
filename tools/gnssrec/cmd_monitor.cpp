// SPDX-License-Identifier: BSD-2-Clause
// gnssrec monitor: keeps the state of every rover from the records on a
// broker and serves it to Prometheus, a JSON API and a page.
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <thread>

#include "MonitorCommands.h"
#include "gnssrec/gnssrec.h"
#include "monitor/MonitorServer.h"
#include "monitor/NetworkState.h"
#include "toolkit/Format.h"
#include "toolkit/JsonText.h"
#include "toolkit/Output.h"

namespace gnssrec::tool {
namespace {

// Returns the exit code as well as printing, so that a failed check in RunMonitor can leave with a
// single return statement.
int Usage(const std::string& message) {
  std::cerr << "gnssrec: monitor: " << message << "\n";
  return kExitUsage;
}

}  // namespace

// The options write straight into `o`, which therefore has to outlive the parsing of `app`. The
// defaults shown in the help are the values `o` holds when this is called.
CLI::App* AddMonitorCommand(CLI::App& app, MonitorOptions& o) {
  CLI::App* cmd = app.add_subcommand(
      "monitor",
      "Keep the state of every rover from a broker and serve it over HTTP "
      "(/metrics, /api/rovers, /)");
  cmd->footer(TopicLayoutHelp(false));
  cmd->add_option("--listen", o.listen,
                  "HOST:PORT of the HTTP side (port 0: a free one, printed)")
      ->capture_default_str();
  cmd->add_option("--stale", o.stale_after,
                  "Seconds without a record after which a rover is stale")
      ->capture_default_str();
  cmd->add_option("--forget", o.forget_after,
                  "Seconds without a record after which a rover is dropped")
      ->capture_default_str();
  cmd->add_option("--max-rovers", o.max_rovers, "Rovers kept at most")
      ->capture_default_str();
  cmd->add_option("--max-rover-labels", o.max_rover_labels,
                  "Rovers and stations named in metric labels at most")
      ->capture_default_str();
  cmd->add_option("--timeout", o.stop_after,
                  "Stop after this many seconds (default: until INT or TERM)");
  cmd->add_option("--connect-timeout", o.mqtt.timeout,
                  "Seconds to wait for the broker's answers")
      ->capture_default_str();
  AddMqttOptions(*cmd, o.mqtt);
  return cmd;
}

// Options are checked before a signal handler, thread or socket is set up. After that, a failed
// start of the server or the subscriber ends with kExitBadInput.
int RunMonitor(const MonitorOptions& o) {
  mqtt::ConnectOptions connect;
  std::string error;
  if (const int code = MakeConnectOptions(o.mqtt, connect)) return code;
  std::string host;
  int port = 0;
  if (!monitor::ParseListen(o.listen, host, port))
    return Usage("--listen needs HOST:PORT, :PORT or PORT");
  // The comparisons are negated so that a NaN is refused too. Stale 30 with forget 20 fails the
  // second test; equal values pass.
  if (!(o.stale_after > 0) || !(o.forget_after >= o.stale_after) ||
      o.forget_after > 1e7)
    return Usage("--stale must be more than 0 and at most --forget (<= 1e7)");
  if (o.max_rovers == 0) return Usage("--max-rovers must be at least 1");
  if (o.stop_after < 0 || o.stop_after > 1e7)
    return Usage("--timeout must be 0 ... 1e7 seconds");

  // Before any thread starts: INT, TERM and HUP end the run cleanly.
  StopSignals stop;
  monitor::Settings settings;
  settings.stale_after = o.stale_after;
  settings.forget_after = o.forget_after;
  settings.max_rovers = o.max_rovers;
  settings.max_rover_labels = o.max_rover_labels;
  monitor::NetworkState state(settings);
  // Guards `state` and `log_window`, which the subscriber's callback, the HTTP server and the loop
  // below share. It is declared before the subscriber and the server, so it outlives both.
  std::mutex mutex;
  // Malformed payloads are counted in a metric; the log shows at most a few
  // a second, so that a flood of them cannot fill a disk.
  std::atomic<uint64_t> logged{0};
  auto log_window = monitor::Clock::now();
  mqtt::Subscriber subscriber([&](mqtt::Received& m) {
    const auto now = monitor::Clock::now();
    std::lock_guard<std::mutex> lock(mutex);
    if (!m.decoded.record) {
      state.OnUndecodable(m.topic, m.decoded.error);
      // A window starts at the first bad payload more than a second after the last window began.
      // Of eight in one window, `logged` runs from 0 to 7: the first five are printed, the other
      // three only counted.
      if (now - log_window > std::chrono::seconds(1)) {
        log_window = now;
        logged = 0;
      }
      if (logged++ < 5) {
        std::cerr << "gnssrec: monitor: " << EscapeControls(Excerpt(m.topic))
                  << ": " << m.size << " byte(s): " << m.decoded.error
                  << "; counted and skipped\n";
      }
      // OnRecord below dereferences the record, so an undecodable payload must not get there.
      return;
    }
    state.OnRecord(*m.decoded.record, *m.decoded.kind, now);
  });
  monitor::MonitorServer server(state, mutex);
  if (!server.Start(host, port, error)) {
    std::cerr << "gnssrec: monitor: " << error << "\n";
    return kExitBadInput;
  }
  if (!subscriber.Connect(connect, error)) {
    std::cerr << "gnssrec: monitor: " << error << "\n";
    return kExitBadInput;
  }
  // "/#" is MQTT's wildcard for every level below the prefix: with prefix "a", "a/b/c" matches.
  if (!subscriber.Subscribe({o.mqtt.prefix + "/#"}, o.mqtt.qos, error)) {
    std::cerr << "gnssrec: monitor: " << error << "\n";
    return kExitBadInput;
  }
  // The port comes from the server, as --listen may have asked for port 0.
  std::cerr << "gnssrec: monitor: serving http://" << host << ":"
            << server.port() << "/\n";
  // --timeout counts from here, so time spent connecting is not part of it.
  const auto start = monitor::Clock::now();
  while (stop.Take(100) == 0) {
    const auto now = monitor::Clock::now();
    {
      // Held for this block only; kept during the wait in Take, it would stall the callback.
      std::lock_guard<std::mutex> lock(mutex);
      state.OnBroker(subscriber.client().Connected(),
                     subscriber.client().Reconnects());
      state.Expire(now);
    }
    // 0 means no limit. The test runs once a round, so the end may come slightly late.
    if (o.stop_after > 0 &&
        now - start >= std::chrono::duration<double>(o.stop_after))
      break;
  }
  server.Stop();
  subscriber.Close(1000);
  // Taken after Close, so a callback still waiting for the mutex can finish. Declared last, it is
  // released before the server and subscriber are destroyed.
  std::lock_guard<std::mutex> lock(mutex);
  std::cerr << "gnssrec: monitor: " << state.records() << " record(s), "
            << state.rovers() << " rover(s) known at the end\n";
  return kExitOk;
}

}  // namespace gnssrec::tool
