// SPDX-License-Identifier: BSD-2-Clause
#include "gnssrec/rtcm/CBag.h"

#include <gtest/gtest.h>

#include <vector>

namespace gnssrec {
namespace {

std::vector<int> Items(const CBag<int>& bag) {
  std::vector<int> out;
  for (int i = 0; i < bag.GetSize(); ++i) out.push_back(bag.GetAt(i));
  return out;
}

CBag<int> BagOf(std::initializer_list<int> values) {
  CBag<int> bag;
  for (int v : values) bag.Add(v);
  return bag;
}

TEST(CBag, AddReturnsIndicesAndCountsAgree) {
  CBag<int> bag;
  EXPECT_EQ(bag.GetData(), nullptr);
  EXPECT_EQ(bag.Add(4), 0);
  EXPECT_EQ(bag.Add(4), 1);
  EXPECT_EQ(bag.Add(9), 2);
  EXPECT_EQ(bag.GetSize(), 3);
  EXPECT_EQ(bag.ItemCount(), 3);
  const int* data = bag.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ((std::vector<int>(data, data + 3)), (std::vector<int>{4, 4, 9}));
  bag.ElementAt(1) = 5;
  EXPECT_EQ(Items(bag), (std::vector<int>{4, 5, 9}));
}

TEST(CBag, SetSizeAndRemovals) {
  CBag<int> bag = BagOf({1, 2});
  bag.SetSize(5, 7);
  EXPECT_EQ(Items(bag), (std::vector<int>{1, 2, 7, 7, 7}));
  bag.SetSize(1, 9);
  EXPECT_EQ(Items(bag), (std::vector<int>{1}));
  bag.SetSize(1, 3);
  EXPECT_EQ(Items(bag), (std::vector<int>{1}));

  CBag<int> head = BagOf({1, 2, 3});
  head.RemoveHead();
  EXPECT_EQ(Items(head), (std::vector<int>{2, 3}));
  CBag<int> tail = BagOf({1, 2, 3});
  tail.RemoveTail();
  EXPECT_EQ(Items(tail), (std::vector<int>{1, 2}));
  tail.RemoveAll();
  EXPECT_EQ(tail.GetSize(), 0);
  EXPECT_EQ(tail.GetData(), nullptr);
}

TEST(CBag, AssignmentCopiesOrderAndDuplicates) {
  CBag<int> source = BagOf({4, 4, 5});
  CBag<int> target = BagOf({1});
  target = source;
  EXPECT_EQ(Items(target), (std::vector<int>{4, 4, 5}));
  CBag<int>& same = target;
  target = same;
  EXPECT_EQ(Items(target), (std::vector<int>{4, 4, 5}));
  source.Add(6);
  EXPECT_EQ(target.GetSize(), 3);  // an independent copy
}

#ifdef NDEBUG
TEST(CBag, OutOfContractCallsDoNotCorruptInRelease) {
  CBag<int> empty;
  empty.RemoveHead();
  empty.RemoveTail();
  EXPECT_EQ(empty.GetSize(), 0);
  empty.SetSize(-4, 1);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_DEATH(empty.ElementAt(0), "");
  CBag<int> one = BagOf({1});
  EXPECT_DEATH(one.GetAt(-1), "");
}
#else
TEST(CBag, OutOfContractCallsAreNamedInDebug) {
  CBag<int> empty;
  EXPECT_DEATH(empty.RemoveHead(), "RemoveHead on an empty bag");
  EXPECT_DEATH(empty.RemoveTail(), "RemoveTail on an empty bag");
  EXPECT_DEATH(empty.SetSize(-1, 0), "negative size");
  EXPECT_DEATH(empty.ElementAt(0), "ElementAt: index outside");
  CBag<int> one = BagOf({1});
  EXPECT_DEATH(one.GetAt(1), "GetAt: index outside");
}
#endif

}  // namespace
}  // namespace gnssrec
