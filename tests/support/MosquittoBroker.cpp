// SPDX-License-Identifier: BSD-2-Clause
#include "support/MosquittoBroker.h"

#include "support/Services.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace gnssrec::testing {
namespace {

// Prepares and runs a mosquitto process for a test. Start makes a scratch folder, picks a port,
// writes the configuration with the helper files the options ask for, and hands over to Launch,
// which forks and polls until the port accepts connections. Stop ends and reaps the child, and
// Restart is Stop then Launch, so it reuses the configuration already on disk. pid_ ties them
// together: it is positive while there is a child to reap and -1 otherwise.
bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

MosquittoBroker::~MosquittoBroker() {
  // The broker goes first, because it keeps its log and persistence files in the folder removed
  // below.
  Stop();
  if (!dir_.empty()) {
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor. dir_ is still empty if Start failed before making the folder.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string MosquittoBroker::url() const {
  return std::string(options_.tls ? "mqtts" : "mqtt") +
         "://127.0.0.1:" + std::to_string(port_);
}

std::string MosquittoBroker::Log() const {
  // A log that does not exist yet gives an empty text, so error messages can append this at any
  // stage.
  std::ifstream in(dir_ + "/mosquitto.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool MosquittoBroker::Start(const Options& options, std::string& error) {
  options_ = options;
  mosquitto_ = FindProgram("mosquitto");
  if (mosquitto_.empty()) {
    error =
        "mosquitto not found on PATH or in /usr/sbin (Debian package "
        "mosquitto; scripts/install-deps.sh installs it)";
    return false;
  }
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp overwrites the six X characters in place, hence a writable string. dir_ takes the name
  // only after success, so the destructor does not try to remove a folder that was never made.
  std::string pattern =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/gnssrec-broker-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error =
        "cannot make a scratch folder: " + std::string(std::strerror(errno));
    return false;
  }
  dir_ = pattern;
  const std::string log = dir_ + "/tools.log";
  port_ = FreePort();
  if (port_ == 0) {
    error = "no free port on 127.0.0.1";
    return false;
  }

  std::string conf = "listener " + std::to_string(port_) + " 127.0.0.1\n";
  // Root keeps its identity, so that the broker can read this folder.
  conf += "user root\n";
  conf += "log_dest file " + dir_ + "/mosquitto.log\n";
  conf += "log_type error\nlog_type warning\nlog_type notice\n";
  // A queue limit of 0 means no limit to mosquitto, so messages waiting for a slow client are not
  // dropped because of their number.
  conf += "max_queued_messages 0\nmax_inflight_messages 20\n";
  if (options.persistence) {
    conf += "persistence true\npersistence_location " + dir_ + "/\n";
    conf += "autosave_interval 1\n";
  }
  if (options.tls) {
    const std::string openssl = FindProgram("openssl");
    if (openssl.empty()) {
      error = "openssl not found (Debian package openssl)";
      return false;
    }
    // Clients match the host they dialled against subjectAltName; url() uses the IP address, so it
    // has to be listed as an IP entry and not only as a DNS name.
    const std::string ext = dir_ + "/server.ext";
    Write(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // The order matters, as the last step reads what the first two wrote: a self-signed CA, then a
    // server key with its signing request, then the server certificate signed by that CA. -nodes
    // leaves the keys unencrypted, so neither openssl nor the broker asks for a passphrase.
    const std::vector<std::vector<std::string>> steps = {
        {openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", dir_ + "/ca.key",
         "-out", dir_ + "/ca.crt", "-days", "2", "-subj",
         "/CN=gnssrec test CA"},
        {openssl, "req", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         dir_ + "/server.key", "-out", dir_ + "/server.csr", "-subj",
         "/CN=127.0.0.1"},
        {openssl, "x509", "-req", "-in", dir_ + "/server.csr", "-CA",
         dir_ + "/ca.crt", "-CAkey", dir_ + "/ca.key", "-CAcreateserial",
         "-out", dir_ + "/server.crt", "-days", "2", "-extfile", ext},
    };
    for (const auto& step : steps) {
      if (Run(step, log) != 0) {
        // step[1] is the subcommand, so the message reads like "openssl req failed:
        // DIR/tools.log"; it gives the path of the log, not its text.
        error = "openssl " + step[1] + " failed: " + log;
        return false;
      }
    }
    conf += "cafile " + dir_ + "/ca.crt\ncertfile " + dir_ +
            "/server.crt\nkeyfile " + dir_ + "/server.key\n";
  }
  if (!options.users.empty()) {
    // Plain "user:password" lines, hashed in place by mosquitto_passwd -U, so
    // that no password is ever an argument.
    std::string lines;
    for (const auto& [user, password] : options.users)
      lines += user + ":" + password + "\n";
    const std::string file = dir_ + "/passwd";
    Write(file, lines);
    const std::string passwd = FindProgram("mosquitto_passwd");
    if (passwd.empty() || Run({passwd, "-U", file}, log) != 0) {
      error =
          "mosquitto_passwd -U failed or is missing (Debian package "
          "mosquitto)";
      return false;
    }
    conf += "allow_anonymous false\npassword_file " + file + "\n";
  } else {
    conf += "allow_anonymous true\n";
  }
  if (!options.acl.empty()) {
    Write(dir_ + "/acl", options.acl);
    conf += "acl_file " + dir_ + "/acl\n";
  }
  if (!options.dynamic_security.empty()) {
    const char* const kPlugins[] = {
        "/usr/lib/x86_64-linux-gnu/mosquitto_dynamic_security.so",
        "/usr/lib/aarch64-linux-gnu/mosquitto_dynamic_security.so",
        "/usr/lib/mosquitto_dynamic_security.so"};
    std::string plugin;
    for (const char* p : kPlugins) {
      // The loop runs on after a hit, so if several of these paths are readable the last one is
      // used.
      if (::access(p, R_OK) == 0) plugin = p;
    }
    if (plugin.empty()) {
      error =
          "mosquitto_dynamic_security.so not found (Debian package "
          "mosquitto)";
      return false;
    }
    Write(dir_ + "/dynsec.json", options.dynamic_security);
    conf += "plugin " + plugin + "\nplugin_opt_config_file " + dir_ +
            "/dynsec.json\n";
  }
  // Written last, once each optional section has added its lines; Launch passes this path to the
  // broker.
  if (!Write(dir_ + "/mosquitto.conf", conf)) {
    error = "cannot write " + dir_ + "/mosquitto.conf";
    return false;
  }
  return Launch(error);
}

bool MosquittoBroker::Launch(std::string& error) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = "fork failed: " + std::string(std::strerror(errno));
    return false;
  }
  if (pid == 0) {
#if defined(__linux__)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    const std::string conf = dir_ + "/mosquitto.conf";
    const std::string out = dir_ + "/stdout.log";
    // Append mode keeps the output of earlier runs across a Restart. If exec fails, the child
    // leaves with 127 and the parent's loop sees it as an early exit.
    FILE* f = std::fopen(out.c_str(), "a");
    if (f != nullptr) {
      ::dup2(fileno(f), 1);
      ::dup2(fileno(f), 2);
    }
    ::execl(mosquitto_.c_str(), mosquitto_.c_str(), "-c", conf.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = pid;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended. That also
    // reaps it, so pid_ is cleared at once: the number may be reused, and Stop must not signal it.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      std::ifstream in(dir_ + "/stdout.log");
      std::stringstream text;
      text << in.rdbuf();
      error = "mosquitto exited at start: " + text.str() + Log();
      return false;
    }
    if (Accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A broker that runs but never accepts is ended here, so a failed Launch leaves no child behind.
  Stop();
  error = "mosquitto did not accept connections within 10 s: " + Log();
  return false;
}

void MosquittoBroker::Stop() {
  // Makes Stop harmless to repeat, and keeps -1 away from kill, where it would address every
  // process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  // The same call both tests for the end and reaps the child. After SIGKILL the wait can block,
  // since that signal cannot be caught or ignored.
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

bool MosquittoBroker::Restart(std::string& error) {
  Stop();
  return Launch(error);
}

}  // namespace gnssrec::testing
