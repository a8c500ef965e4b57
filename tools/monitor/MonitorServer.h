// SPDX-License-Identifier: BSD-2-Clause
// The monitor's HTTP side: /metrics (Prometheus text format), /api/rovers,
// /api/rovers/<user>, /api/network, and / (a page of the rovers with a map
// of their last positions that refreshes itself; its script and style come
// from the same server, under a strict Content-Security-Policy).
//
// Requests are served by a bounded pool of threads, each holding the state's
// lock only while it copies what it answers, so that no client, however slow,
// holds up the records arriving from the broker.
#ifndef GNSSREC_TOOLS_MONITOR_MONITORSERVER_H_
#define GNSSREC_TOOLS_MONITOR_MONITORSERVER_H_

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "monitor/NetworkState.h"

namespace gnssrec::tool::monitor {

class MonitorServer {
 public:
  // Serves `state`, guarded by `mutex`.
  MonitorServer(NetworkState& state, std::mutex& mutex);
  ~MonitorServer();
  MonitorServer(const MonitorServer&) = delete;
  MonitorServer& operator=(const MonitorServer&) = delete;

  // Binds `host`:`port` (0: a free port) and serves on a thread of its own.
  // False with `error` set when the address cannot be bound.
  bool Start(const std::string& host, int port, std::string& error);
  int port() const { return port_; }
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  int port_ = 0;
};

// "HOST:PORT" or ":PORT" (127.0.0.1) or "PORT". False for anything else.
bool ParseListen(const std::string& text, std::string& host, int& port);

}  // namespace gnssrec::tool::monitor

#endif  // GNSSREC_TOOLS_MONITOR_MONITORSERVER_H_
