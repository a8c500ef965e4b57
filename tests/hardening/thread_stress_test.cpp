// SPDX-License-Identifier: BSD-2-Clause
// Records of every class constructed, cloned and deleted on many threads at
// once while an application object counts them: the counter sees one call at
// a time and every name balances. Clean under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gnssrec/gnssrec.h"
#include "gnssrec/stations/internal/AlarmCondition.h"
#include "support/CountingApp.h"
#include "support/Nmea.h"
#include "support/TestClock.h"

namespace gnssrec {
namespace {

void Churn(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    std::vector<NotifyData*> made;
    made.push_back(new NetStationList(i, 0));
    made.push_back(new CNmeaRecord);
    made.push_back(new RtcmCorrection);
    made.push_back(new CRtcmOnlineStatus);
    made.push_back(new CVRPStatus);
    made.push_back(new NDColRecord(0, nullptr));
    made.push_back(new AlarmCondition(1.0, 1, "a", 'f', 2, "b", 3));
    const size_t originals = made.size();
    for (size_t k = 0; k < originals; ++k) made.push_back(made[k]->Clone());
    for (NotifyData* r : made) r->Delete();
  }
}

void RunThreads(int threads, int rounds) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(Churn, rounds);
  for (std::thread& t : pool) t.join();
}

TEST(ThreadStress, ReportsAreSerialisedAndBalance) {
  testing::TestClock clock;  // the online status reads the clock
  {
    testing::CountingApp app;
    RunThreads(8, 200);
    EXPECT_FALSE(app.overlapped());
    const std::vector<std::string> names = {
        "NetStationList", "CNmeaRecord", "RtcmCorrection", "CRtcmOnlineStatus",
        "CVRPStatus",     "DColBlock",   "AlarmCondition"};
    ASSERT_EQ(app.balance().size(), names.size());
    for (const std::string& name : names) {
      ASSERT_TRUE(app.balance().count(name)) << name;
      EXPECT_EQ(app.balance().at(name), 0) << name;
    }
    EXPECT_EQ(app.Take().size(), 8u * 200u * 7u * 2u * 2u);
  }
  // With no application object the same churn reports to nobody.
  RunThreads(8, 50);
  testing::CountingApp later;
  EXPECT_TRUE(later.Take().empty());
}

// One record read by many threads at once: every getter only reads the
// split made when the text was set, so each thread sees exactly what one
// thread alone sees (and ThreadSanitizer sees no write).
TEST(ThreadStress, OneRecordReadByManyThreads) {
  for (const char* text :
       {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
        "$PQXR,GGK,172814.00,051724,3723.4658,N,12202.2695,W,3,06,1.7,"
        "EHT-6.777,M*48"}) {
    testing::SectionProbe record;
    record = text;
    const std::string want = testing::Readings(record);
    std::atomic<int> differing{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < 8; ++t) {
      pool.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
          if (testing::Readings(record) != want) ++differing;
        }
      });
    }
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(differing.load(), 0) << text;
  }
}

}  // namespace
}  // namespace gnssrec
