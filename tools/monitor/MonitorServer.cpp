// SPDX-License-Identifier: BSD-2-Clause
#include "monitor/MonitorServer.h"

#include <httplib.h>

#include <charconv>
#include <chrono>

#include "monitor/Page.h"

namespace gnssrec::tool::monitor {

// Serves the monitor's page, JSON and metrics over HTTP from a NetworkState that another part of
// the program keeps updating. The constructor registers the routes, Start binds and then listens
// on its own thread, and Stop ends that thread. Handlers that read the state take the shared
// mutex, build their answer and release it before the response is sent. Impl keeps the httplib
// type out of the header.
struct MonitorServer::Impl {
  httplib::Server server;
};

namespace {

// Scripts and styles load only from this server and inline ones are blocked, which is why the
// page's script and style have routes of their own.
constexpr char kPolicy[] =
    "default-src 'none'; script-src 'self'; style-src 'self'; "
    "connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Needed on each page and API answer, the 404 included; no-store makes a refresh fetch current
// data.
void Secure(httplib::Response& res) {
  res.set_header("Content-Security-Policy", kPolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-store");
}

}  // namespace

// "9100" and ":9100" both keep the loopback default. The end-pointer test rejects "80x", and the
// range test rejects "-1" and "70000", which from_chars reads without error. host and port may be
// overwritten even when the result is false.
bool ParseListen(const std::string& text, std::string& host, int& port) {
  const size_t colon = text.rfind(':');
  std::string_view p = text;
  host = "127.0.0.1";
  if (colon != std::string::npos) {
    if (colon > 0) host = text.substr(0, colon);
    p = std::string_view(text).substr(colon + 1);
  }
  const auto r = std::from_chars(p.data(), p.data() + p.size(), port);
  return !p.empty() && r.ec == std::errc() && r.ptr == p.data() + p.size() &&
         port >= 0 && port <= 65535 && !host.empty();
}

// The handlers capture state and mutex by reference, so both must outlive this server.
MonitorServer::MonitorServer(NetworkState& state, std::mutex& mutex)
    : impl_(new Impl) {
  httplib::Server& s = impl_->server;
  // A slow or silent client is dropped; none can hold a thread for long.
  s.set_read_timeout(2, 0);
  s.set_write_timeout(2, 0);
  s.set_idle_interval(0, 100000);
  s.set_keep_alive_max_count(100);
  s.set_keep_alive_timeout(5);
  s.set_payload_max_length(64 * 1024);
  // httplib takes ownership of the pool. A kept-alive connection occupies a worker between its
  // requests, so the keep-alive limits above also decide how soon a thread is free again.
  s.new_task_queue = [] { return new httplib::ThreadPool(16); };

  s.Get("/metrics",
        [&state, &mutex](const httplib::Request&, httplib::Response& res) {
          std::string text;
          {
            std::lock_guard<std::mutex> lock(mutex);
            // The clock is read with the lock held, so now does not predate a record applied while
            // this handler waited.
            text = state.Metrics(Clock::now());
          }
          res.set_content(std::move(text),
                          "text/plain; version=0.0.4; charset=utf-8");
        });
  s.Get("/api/rovers",
        [&state, &mutex](const httplib::Request&, httplib::Response& res) {
          std::string text;
          {
            std::lock_guard<std::mutex> lock(mutex);
            text = DumpJson(state.RoversJson(Clock::now()));
          }
          Secure(res);
          res.set_content(std::move(text), "application/json");
        });
  s.Get(R"(/api/rovers/(.+))", [&state, &mutex](const httplib::Request& req,
                                                httplib::Response& res) {
    Json rover;
    {
      std::lock_guard<std::mutex> lock(mutex);
      // The rover is returned by value, so turning it into text can wait until the lock is
      // released.
      rover = state.RoverJson(req.matches[1].str(), Clock::now());
    }
    Secure(res);
    if (rover.is_null()) {
      res.status = 404;
      res.set_content("{\"error\":\"no such rover\"}", "application/json");
      return;
    }
    res.set_content(DumpJson(rover), "application/json");
  });
  s.Get("/api/network",
        [&state, &mutex](const httplib::Request&, httplib::Response& res) {
          std::string text;
          {
            std::lock_guard<std::mutex> lock(mutex);
            text = DumpJson(state.NetworkJson());
          }
          Secure(res);
          res.set_content(std::move(text), "application/json");
        });
  s.Get("/", [](const httplib::Request&, httplib::Response& res) {
    Secure(res);
    res.set_content(kPageHtml, "text/html; charset=utf-8");
  });
  s.Get("/app.js", [](const httplib::Request&, httplib::Response& res) {
    Secure(res);
    res.set_content(kPageScript, "text/javascript; charset=utf-8");
  });
  s.Get("/app.css", [](const httplib::Request&, httplib::Response& res) {
    Secure(res);
    res.set_content(kPageStyle, "text/css; charset=utf-8");
  });
}

// Destroying a joinable thread would terminate the program, and the thread uses the server in
// impl_, so it must end first.
MonitorServer::~MonitorServer() { Stop(); }

bool MonitorServer::Start(const std::string& host, int port,
                          std::string& error) {
  httplib::Server& s = impl_->server;
  if (port == 0) {
    // Returns the port the system chose, or a negative value on failure, which the test below
    // catches.
    port_ = s.bind_to_any_port(host);
  } else {
    port_ = s.bind_to_port(host, port) ? port : -1;
  }
  if (port_ <= 0) {
    error = "cannot listen on " + host + ":" + std::to_string(port);
    return false;
  }
  // Binding has already succeeded here, so a bad address is reported to the caller and not lost on
  // the thread.
  thread_ = std::thread([&s] { s.listen_after_bind(); });
  // Stop works only on a server that listens: wait for it, so that a Stop
  // right after Start (the broker could not be reached) cannot hang.
  for (int i = 0; i < 1000 && !s.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void MonitorServer::Stop() {
  // Makes a second Stop, or one after a failed Start, do nothing.
  if (thread_.joinable()) {
    impl_->server.stop();
    thread_.join();
  }
}

}  // namespace gnssrec::tool::monitor
