// SPDX-License-Identifier: BSD-2-Clause
// gnssrec simulate: synthetic rovers on a broker, for demos, tests and load
// runs. Each rover dials in (an online status), sends GGA sentences at a
// rate whose quality goes from GPS through DGPS and RTK float to RTK fixed
// (with a fall back to float now and then) and whose correction age
// wanders, and hangs up (an offline status). The same seed gives the same
// sessions; only the times follow the clock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "MonitorCommands.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"

namespace gnssrec::tool {
namespace {

int Usage(const std::string& message) {
  std::cerr << "gnssrec: simulate: " << message << "\n";
  return kExitUsage;
}

// A number in [0, 1) from the engine's raw output, the same on every
// platform (the standard distributions are not).
double Uniform(std::mt19937_64& rng) {
  return static_cast<double>(rng() >> 11) * 0x1p-53;
}

struct SimRover {
  std::string user;
  int station = 0;
  double lat = 0, lon = 0, height = 0;  // degrees, metres
  int quality = 1;
  double age = 1;
  int sats = 10;
  double next_change = 0;    // session seconds of the next quality change
  double fixed_seconds = 0;  // in RTK fixed so far
};

std::string Gga(const SimRover& r, double gps_seconds) {
  const double day = std::fmod(gps_seconds, 86400.0);  // [0, 86400)
  const int h = static_cast<int>(day / 3600),
            m = static_cast<int>(day / 60) % 60;
  const double s = day - h * 3600 - m * 60;
  auto degrees = [](double v, int width, char pos, char neg) {
    const double a = std::fabs(v);
    const int d = static_cast<int>(a);
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%08.5f,%c", width, d, (a - d) * 60.0,
                  v < 0 ? neg : pos);
    return std::string(text);
  };
  char body[200];
  char age[16] = "", station[16] = "";
  if (r.quality >= 2) {
    std::snprintf(age, sizeof age, "%.1f", r.age);
    std::snprintf(station, sizeof station, "%04d", r.station);
  }
  std::snprintf(body, sizeof body,
                "GPGGA,%02d%02d%05.2f,%s,%s,%d,%02d,%.1f,%.3f,M,47.000,M,%s,%s",
                h, m, s, degrees(r.lat, 2, 'N', 'S').c_str(),
                degrees(r.lon, 3, 'E', 'W').c_str(), r.quality, r.sats,
                r.quality == 4 ? 0.7 : 1.2, r.height, age, station);
  unsigned sum = 0;
  for (const char* p = body; *p != '\0'; ++p)
    sum ^= static_cast<unsigned char>(*p);
  char line[240];
  std::snprintf(line, sizeof line, "$%s*%02X", body, sum & 0xFF);
  return line;
}

// The next quality of a session: up the ladder GPS, DGPS, float, fixed;
// from fixed, back to float now and then.
void Step(SimRover& r, double t, std::mt19937_64& rng) {
  if (t >= r.next_change) {
    switch (r.quality) {
      case 1:
        r.quality = 2;
        break;
      case 2:
        r.quality = 5;
        break;
      case 5:
        r.quality = 4;
        break;
      default:
        r.quality = Uniform(rng) < 0.5 ? 5 : 4;
        break;
    }
    r.next_change = t + 2 + Uniform(rng) * 20;
  }
  r.age = std::clamp(r.age + (Uniform(rng) - 0.5) * 0.4, 0.2, 2.5);
  if (Uniform(rng) < 0.01) r.age = 5 + Uniform(rng) * 10;  // a late packet
  r.sats = std::clamp(r.sats + static_cast<int>(Uniform(rng) * 3) - 1, 5, 24);
  r.lat += (Uniform(rng) - 0.5) * 1e-5;
  r.lon += (Uniform(rng) - 0.5) * 1e-5;
}

}  // namespace

CLI::App* AddSimulateCommand(CLI::App& app, SimulateOptions& o) {
  CLI::App* cmd = app.add_subcommand(
      "simulate", "Publish synthetic rover sessions to a broker");
  cmd->footer(TopicLayoutHelp(true));
  cmd->add_option("--rovers", o.rovers, "Rovers")->capture_default_str();
  cmd->add_option("--rate", o.rate, "GGA sentences a second, per rover")
      ->capture_default_str();
  cmd->add_option("--duration", o.duration, "Seconds of each session")
      ->capture_default_str();
  cmd->add_option("--seed", o.seed, "Seed of the sessions")
      ->capture_default_str();
  cmd->add_flag("!--fast", o.realtime,
                "Publish as fast as the broker takes it, not at the rate");
  cmd->add_option("--timeout", o.mqtt.timeout,
                  "Seconds to wait for the broker's answers")
      ->capture_default_str();
  AddMqttOptions(*cmd, o.mqtt);
  return cmd;
}

int RunSimulate(const SimulateOptions& o) {
  mqtt::ConnectOptions connect;
  std::string error;
  if (const int code = MakeConnectOptions(o.mqtt, connect)) return code;
  if (o.rovers < 1 || o.rovers > 1000000)
    return Usage("--rovers must be 1 ... 1e6");
  if (!(o.rate > 0) || o.rate > 100)
    return Usage("--rate must be more than 0 and at most 100");
  if (!(o.duration > 0) || o.duration > 1e6)
    return Usage("--duration must be more than 0 and at most 1e6");

  std::mt19937_64 rng(o.seed);
  std::vector<SimRover> rovers(o.rovers);
  for (size_t i = 0; i < rovers.size(); ++i) {
    SimRover& r = rovers[i];
    char name[32];
    std::snprintf(name, sizeof name, "sim%05zu", i + 1);
    r.user = name;
    r.station = 1 + static_cast<int>(Uniform(rng) * 20);
    r.lat = 47.5 + Uniform(rng) * 1.5;
    r.lon = 10.5 + Uniform(rng) * 2.5;
    r.height = 400 + Uniform(rng) * 600;
    r.next_change = 1 + Uniform(rng) * 5;
  }
  mqtt::Publisher publisher(o.mqtt.qos, mqtt::TopicLayout{o.mqtt.prefix});
  if (!publisher.Connect(connect, error)) {
    std::cerr << "gnssrec: simulate: " << error << "\n";
    return kExitBadInput;
  }
  const double start = mTime(mTime::UtcNow).get_roguetime();
  uint64_t sent = 0, failed = 0;
  auto send = [&](NotifyData& record) {
    if (publisher.Publish(record, error)) {
      ++sent;
    } else if (failed++ < 5) {
      std::cerr << "gnssrec: simulate: " << error << "\n";
    }
  };
  auto status = [&](const SimRover& r, bool online, double now) {
    RecordPtr<CRtcmOnlineStatus> s(new CRtcmOnlineStatus);
    s->SetUserName(r.user.c_str());
    s->SetIsOnline(online);
    s->SetDialInSeconds(start);
    if (!online) {
      s->SetHangUpSeconds(now);
      s->SetPercentFixed(100 * r.fixed_seconds / o.duration);
    }
    send(*s);
  };
  for (const SimRover& r : rovers) status(r, true, start);
  const double step = 1 / o.rate;
  const auto wall_start = std::chrono::steady_clock::now();
  RecordPtr<CNmeaRecord> holder(new CNmeaRecord);
  CNmeaRecord& sentence = *holder;
  for (double t = 0; t < o.duration; t += step) {
    if (o.realtime) {
      std::this_thread::sleep_until(
          wall_start +
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
              std::chrono::duration<double>(t)));
    }
    for (SimRover& r : rovers) {
      Step(r, t, rng);
      if (r.quality == 4) r.fixed_seconds += step;
      sentence = CString(Gga(r, start + t));
      sentence.SetUserName(r.user.c_str());
      sentence.SetReceiveTime(start + t);
      sentence.SetConnectTime(start);
      send(sentence);
    }
  }
  for (const SimRover& r : rovers) status(r, false, start + o.duration);
  publisher.Close(static_cast<int>(std::ceil(o.mqtt.timeout * 1000)));
  const auto delivery = publisher.Delivery();
  std::cerr << "gnssrec: simulate: " << o.rovers << " rover(s), " << sent
            << " record(s) sent, " << delivery.acknowledged << " acknowledged, "
            << failed << " failed\n";
  return failed > 0 || delivery.failed > 0 ? kExitBadInput : kExitOk;
}

}  // namespace gnssrec::tool
