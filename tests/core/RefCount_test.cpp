// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/core/RefCount.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gnssrec/stations/NetStationList.h"
#include "support/CountingApp.h"

namespace gnssrec {
namespace {

using testing::Add;
using testing::CountingApp;
using testing::InstanceCall;
using testing::PlainApp;
using testing::Remove;

TEST(InstanceAccounting, ConstructionAndDeleteReportOnceEach) {
  CountingApp app;
  auto* list = new NetStationList;
  EXPECT_EQ(list->Delete(), 1);
  EXPECT_EQ(app.Take(), (std::vector<InstanceCall>{Add("NetStationList"),
                                                   Remove("NetStationList")}));
}

TEST(InstanceAccounting, CloneReportsTheCopyUnderTheSameName) {
  CountingApp app;
  NetStationList list(3, 4);
  app.Take();
  NotifyData* copy = list.Clone();
  EXPECT_EQ(app.Take(), std::vector<InstanceCall>{Add("NetStationList")});
  copy->Delete();
  EXPECT_EQ(app.Take(), std::vector<InstanceCall>{Remove("NetStationList")});
}

TEST(InstanceAccounting, AssignmentReportsNothingAndKeepsNames) {
  CountingApp app;
  NetStationList a;
  NetStationList b(1, 1);
  app.Take();
  a = b;
  EXPECT_TRUE(app.Take().empty());
  EXPECT_EQ(a.GetClassName(), "NetStationList");
}

TEST(InstanceAccounting, CopyConstructedRefCountReportsUnderTheCopiedName) {
  CountingApp app;
  {
    RefCount original("Probe");
    RefCount copy(original);
    RefCount other("Other");
    other = original;  // no report; the name is copied
    EXPECT_EQ(other.GetClassName(), "Probe");
  }
  EXPECT_EQ(app.Take(),
            (std::vector<InstanceCall>{Add("Probe"), Add("Probe"), Add("Other"),
                                       Remove("Probe"), Remove("Probe"),
                                       Remove("Probe")}));
}

// A name given as text is held by its object, a record class's name is
// shared: whichever way a name is taken over (copy, assignment, over either
// kind), it must stay valid once its source is gone.
TEST(InstanceAccounting, TakenNamesOutliveTheirSource) {
  CountingApp app;
  {
    auto probe = std::make_unique<RefCount>("Probe");
    auto list = std::make_unique<NetStationList>();
    RefCount copied_text(*probe);
    RefCount copied_class(*list);
    RefCount class_over_text("Other");
    class_over_text = *list;
    RefCount text_over_class(*list);
    text_over_class = *probe;
    RefCount self("Self");
    RefCount& alias = self;
    self = alias;
    probe.reset();
    list.reset();
    app.Take();
    EXPECT_EQ(copied_text.GetClassName(), "Probe");
    EXPECT_EQ(copied_class.GetClassName(), "NetStationList");
    EXPECT_EQ(class_over_text.GetClassName(), "NetStationList");
    EXPECT_EQ(text_over_class.GetClassName(), "Probe");
    EXPECT_EQ(self.GetClassName(), "Self");
  }
  EXPECT_EQ(app.Take(),
            (std::vector<InstanceCall>{
                Remove("Self"), Remove("Probe"), Remove("NetStationList"),
                Remove("NetStationList"), Remove("Probe")}));
}

// The same ways of taking a name over, with names too long to sit inside a
// text object: a text that is never ended, ended twice or read once ended
// fails the run under the address sanitizer (leak and use-after-free
// checks), besides the names and reports checked here.
TEST(InstanceAccounting, LongTextNamesTakenEveryWayAreEndedOnce) {
  const std::string first(40, 'F');
  const std::string second(50, 'S');
  CountingApp app;
  {
    auto source = std::make_unique<RefCount>(first.c_str());
    NetStationList list;
    RefCount copied(*source);
    RefCount text_over_text(second.c_str());
    text_over_text = *source;
    RefCount class_over_text(second.c_str());
    class_over_text = list;
    RefCount text_over_class(list);
    text_over_class = *source;
    RefCount self(second.c_str());
    RefCount& alias = self;
    self = alias;
    source.reset();
    app.Take();
    EXPECT_EQ(copied.GetClassName().str(), first);
    EXPECT_EQ(text_over_text.GetClassName().str(), first);
    EXPECT_EQ(class_over_text.GetClassName(), "NetStationList");
    EXPECT_EQ(text_over_class.GetClassName().str(), first);
    EXPECT_EQ(self.GetClassName().str(), second);
  }
  EXPECT_EQ(app.Take(),
            (std::vector<InstanceCall>{
                Remove(second), Remove(first), Remove("NetStationList"),
                Remove(first), Remove(first), Remove("NetStationList")}));
}

TEST(InstanceAccounting, SilentWithoutACountingApplicationObject) {
  {
    // No application object at all.
    auto* list = new NetStationList;
    EXPECT_EQ(list->Delete(), 1);
  }
  {
    PlainApp plain;  // an application object that does not count
    auto* list = new NetStationList;
    list->AddStation(1, "A", 0, 0, 0, 1, true);
    NotifyData* copy = list->Clone();
    EXPECT_EQ(copy->Delete(), 1);
    EXPECT_EQ(list->Delete(), 1);
  }
  // A counter created afterwards has seen none of it, and once it is gone
  // reports stop again.
  auto* list = new NetStationList;
  {
    CountingApp app;
    list->Delete();
    EXPECT_EQ(app.Take(), std::vector<InstanceCall>{Remove("NetStationList")});
  }
  NetStationList after;  // no application object: must not touch the dead one
  EXPECT_EQ(after.GetCount(), 0);
}

TEST(InstanceAccounting, ReservedArgumentIsZeroAndBalanceHolds) {
  CountingApp app;
  {
    NetStationList a;
    NotifyData* b = a.Clone();
    NotifyData* c = b->Clone();
    b->Delete();
    c->Delete();
  }
  for (const InstanceCall& call : app.Take())
    EXPECT_EQ(call.reserved, 0) << call;
  EXPECT_EQ(app.balance().at("NetStationList"), 0);
}

}  // namespace
}  // namespace gnssrec
