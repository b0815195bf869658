/*
 * Asks InjectedFault directly, with no file touched, and checks which calls of a sequence get an
 * errno under a given fault list.
 */
#include "host/io_faults.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace host {
namespace {

class FaultListTest : public ::testing::Test {
 protected:
  // The plan and its counters are global to the process, so a test must not leave its faults to
  // the next.
  void TearDown() override { SetFaultList(""); }
};

TEST_F(FaultListTest, AListFailsTheCountedCalls) {
  ASSERT_TRUE(SetFaultList("write:2:ENOSPC,any:4:13"));
  EXPECT_EQ(InjectedFault(IoOp::kWrite), 0);
  EXPECT_EQ(InjectedFault(IoOp::kOpen), 0);
  EXPECT_EQ(InjectedFault(IoOp::kWrite), ENOSPC);   // the second write
  EXPECT_EQ(InjectedFault(IoOp::kRename), EACCES);  // the fourth call of any kind
  EXPECT_EQ(InjectedFault(IoOp::kWrite), 0);
  EXPECT_EQ(HostCallCount(), 5u);
}

TEST_F(FaultListTest, ANamedFaultCountsOnlyTheCallsOnThatName) {
  ASSERT_TRUE(SetFaultList("stat@LOGNOW.TXT:2:EIO"));
  EXPECT_EQ(InjectedFault(IoOp::kStat, "/c/LORD/LOGNOW.TXT"), 0);
  EXPECT_EQ(InjectedFault(IoOp::kStat, "/c/LORD/Bar.txt"), 0);
  EXPECT_EQ(InjectedFault(IoOp::kStat), 0);  // on a descriptor: no name
  EXPECT_EQ(InjectedFault(IoOp::kOpen, "/c/LORD/LOGNOW.TXT"), 0);
  // The last name is compared whole, so LOGNOW.TXT.1 is not counted.
  EXPECT_EQ(InjectedFault(IoOp::kStat, "/c/OLD/LOGNOW.TXT.1"), 0);
  EXPECT_EQ(InjectedFault(IoOp::kStat, "/c/LORD/LOGNOW.TXT"), EIO);
  EXPECT_EQ(InjectedFault(IoOp::kStat, "/c/LORD/LOGNOW.TXT"), 0);
}

TEST_F(FaultListTest, AMalformedListInstallsNothing) {
  for (const char* list : {"write", "write:0:5", "jump:1:5", "write:1:EWHAT", "write:x:5",
                           "write:1:5:6", "stat@:1:5", "any@X:1:5"}) {
    EXPECT_FALSE(SetFaultList(list)) << list;
    // SetFaultList restarts the counts even when it fails, so each round asks as the first write.
    EXPECT_EQ(InjectedFault(IoOp::kWrite), 0) << list;
  }
}

}  // namespace
}  // namespace host
