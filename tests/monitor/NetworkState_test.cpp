// SPDX-License-Identifier: BSD-2-Clause
// The monitor's state, fed records directly with a clock the test sets.
#include "monitor/NetworkState.h"

#include <gtest/gtest.h>

#include <string>

namespace gnssrec::tool::monitor {
namespace {

using std::chrono::seconds;

const RecordKind& KindOf(const char* name) {
  const RecordKind* kind = FindKind(name);
  EXPECT_NE(kind, nullptr) << name;
  return *kind;
}

class StateTest : public ::testing::Test {
 protected:
  // One sentence of `user`, received at GPS second `received`.
  void Sentence(const std::string& user, const std::string& text,
                double received, Clock::time_point now) {
    RecordPtr<CNmeaRecord> r(new CNmeaRecord);
    *r = CString(text);
    r->SetUserName(user.c_str());
    r->SetReceiveTime(received);
    state_.OnRecord(*r, KindOf("CNmeaRecord"), now);
  }
  void Status(const std::string& user, bool online, Clock::time_point now) {
    RecordPtr<CRtcmOnlineStatus> s(new CRtcmOnlineStatus);
    s->SetUserName(user.c_str());
    s->SetIsOnline(online);
    s->SetDialInSeconds(1.4e9);
    state_.OnRecord(*s, KindOf("CRtcmOnlineStatus"), now);
  }
  // The value of the sample `name` (with its labels) in the metrics text.
  std::string Value(const std::string& metrics, const std::string& name) {
    const size_t at = metrics.find("\n" + name + " ");
    if (at == std::string::npos) return "(absent)";
    const size_t start = at + name.size() + 2;
    return metrics.substr(start, metrics.find('\n', start) - start);
  }

  Settings settings_{/*stale_after=*/30, /*forget_after=*/300,
                     /*max_rovers=*/3, /*max_rover_labels=*/2};
  NetworkState state_{settings_};
  Clock::time_point t0_ = Clock::time_point() + seconds(1000);
};

// Real sentence shapes: a DGPS fix with age 1.2 from station 12, an RTK
// fixed one with age 0.8 from station 12, an invalid one without either.
constexpr char kDgps[] =
    "$GPGGA,123000.00,4808.9100,N,01134.2883,E,2,09,1.4,519.993,M,47.0,M,1.2,"
    "0012*4A";
constexpr char kFixed[] =
    "$GPGGA,123010.00,4808.9100,N,01134.2883,E,4,12,0.7,520.100,M,47.0,M,0.8,"
    "0012*46";
constexpr char kInvalid[] = "$GPGGA,123020.00,,,,,0,00,99.9,,M,,M,,*5D";

TEST_F(StateTest, MetricsCountRoversQualitiesAgesAndStations) {
  Status("alice", true, t0_);
  Sentence("alice", kDgps, 100, t0_);
  Sentence("alice", kFixed, 110, t0_ + seconds(10));
  Sentence("bob", kDgps, 105, t0_ + seconds(5));
  const std::string m = "\n" + state_.Metrics(t0_ + seconds(11));
  EXPECT_EQ(Value(m, "gnssrec_rovers"), "2");
  EXPECT_EQ(Value(m, "gnssrec_rovers_online"), "2");
  EXPECT_EQ(Value(m, "gnssrec_rovers_by_quality{quality=\"4\"}"), "1");
  EXPECT_EQ(Value(m, "gnssrec_rovers_by_quality{quality=\"2\"}"), "1");
  EXPECT_EQ(Value(m, "gnssrec_correction_age_seconds_bucket{le=\"1\"}"), "1");
  EXPECT_EQ(Value(m, "gnssrec_correction_age_seconds_bucket{le=\"2\"}"), "3");
  EXPECT_EQ(Value(m, "gnssrec_correction_age_seconds_bucket{le=\"+Inf\"}"),
            "3");
  EXPECT_EQ(Value(m, "gnssrec_correction_age_seconds_sum"), "3.2");
  EXPECT_EQ(Value(m, "gnssrec_correction_age_seconds_count"), "3");
  EXPECT_EQ(Value(m, "gnssrec_station_rovers{station=\"12\"}"), "2");
  EXPECT_EQ(Value(m, "gnssrec_records_received_total{class=\"CNmeaRecord\"}"),
            "3");
  EXPECT_EQ(
      Value(m, "gnssrec_records_received_total{class=\"CRtcmOnlineStatus\"}"),
      "1");
  EXPECT_EQ(Value(m, "gnssrec_sentences_received_total{kind=\"GGA\"}"), "3");

  // Alice spent 10 s in DGPS before her fixed fix; her last fix is fixed.
  const Json alice = state_.RoverJson("alice", t0_ + seconds(11));
  EXPECT_EQ(alice["last_fix"]["quality"], 4);
  EXPECT_EQ(alice["last_fix"]["age"], 0.8);
  EXPECT_EQ(alice["last_fix"]["station"], 12);
  EXPECT_NEAR(alice["last_fix"]["lat_deg"].get<double>(), 48.1485, 1e-9);
  // Her session as stats computes it: 10 s of DGPS, then RTK fixed from
  // 10 s after the start (the GGA times 12:30:00 and 12:30:10).
  EXPECT_EQ(alice["session"]["gga"], 2);
  EXPECT_EQ(alice["session"]["held_s"], 10.0);
  EXPECT_EQ(alice["session"]["time_to_rtk_fixed_s"], 10.0);
  EXPECT_EQ(alice["rtk_fixed_share"], 0.0);
  EXPECT_EQ(state_.RoversJson(t0_ + seconds(11))[0].count("session"), 0u);
  EXPECT_TRUE(state_.RoverJson("carol", t0_).is_null());

  // An invalid fix has no age or station: it moves alice's count to 0.
  Sentence("alice", kInvalid, 120, t0_ + seconds(20));
  const std::string later = "\n" + state_.Metrics(t0_ + seconds(21));
  EXPECT_EQ(Value(later, "gnssrec_rovers_by_quality{quality=\"0\"}"), "1");
  EXPECT_EQ(Value(later, "gnssrec_station_rovers{station=\"12\"}"), "1");
  EXPECT_EQ(Value(later, "gnssrec_correction_age_seconds_count"), "3");
}

TEST_F(StateTest, StaleThenForgottenAndBoundedInNumber) {
  Sentence("alice", kDgps, 100, t0_);
  Sentence("bob", kDgps, 100, t0_ + seconds(200));
  std::string m = "\n" + state_.Metrics(t0_ + seconds(201));
  EXPECT_EQ(Value(m, "gnssrec_rovers_stale"), "1");  // alice, 201 s silent
  EXPECT_EQ(Value(m, "gnssrec_rovers_online"), "1");
  EXPECT_EQ(state_.RoverJson("alice", t0_ + seconds(201))["stale"], true);
  state_.Expire(t0_ + seconds(301));  // alice past forget_after
  EXPECT_EQ(state_.rovers(), 1u);
  EXPECT_TRUE(state_.RoverJson("alice", t0_ + seconds(301)).is_null());

  // At most three rovers: a fourth is counted, not kept.
  for (const char* user : {"c", "d", "e"})
    Sentence(user, kDgps, 400, t0_ + seconds(310));
  m = "\n" + state_.Metrics(t0_ + seconds(311));
  EXPECT_EQ(state_.rovers(), 3u);
  EXPECT_EQ(Value(m, "gnssrec_rovers_refused_total"), "1");
}

TEST_F(StateTest, HostileNamesAreEscapedAndLabelsBounded) {
  const std::string hostile = "a\"b\\c\nd} x{=";
  Sentence(hostile, kDgps, 100, t0_);
  Sentence("zz1", kDgps, 100, t0_);
  Sentence("zz2", kDgps, 100, t0_);
  const std::string m = state_.Metrics(t0_);
  EXPECT_NE(m.find("gnssrec_rover_correction_age_seconds{user="
                   "\"a\\\"b\\\\c\\nd} x{=\"} 1.2\n"),
            std::string::npos)
      << m;
  // Two user labels at most: zz2 is left out.
  EXPECT_NE(m.find("{user=\"zz1\"}"), std::string::npos);
  EXPECT_EQ(m.find("{user=\"zz2\"}"), std::string::npos);
  // Every sample line is name{labels} value: no raw line end got through.
  for (size_t at = 0; at < m.size();) {
    const size_t end = m.find('\n', at);
    const std::string line = m.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    EXPECT_EQ(line.rfind("gnssrec_", 0), 0u) << line;
  }
  EXPECT_EQ(EscapeLabel("x\"y\\z\n"), "x\\\"y\\\\z\\n");
}

TEST_F(StateTest, UndecodablePayloadsCountedWithTheirTopic) {
  state_.OnUndecodable("gnssrec/CNmeaRecord/x",
                       "a 3-byte payload, no record header");
  state_.OnBroker(true, 2);
  const std::string m = "\n" + state_.Metrics(t0_);
  EXPECT_EQ(Value(m, "gnssrec_undecodable_payloads_total"), "1");
  EXPECT_EQ(Value(m, "gnssrec_broker_connected"), "1");
  EXPECT_EQ(Value(m, "gnssrec_broker_reconnects_total"), "2");
  EXPECT_EQ(state_.NetworkJson()["last_undecodable"],
            "gnssrec/CNmeaRecord/x: a 3-byte payload, no record header");
}

}  // namespace
}  // namespace gnssrec::tool::monitor
