// SPDX-License-Identifier: GPL-3.0-or-later
// What a contest costs the machine while little happens: the screen drawn
// once the typed keys are taken, and a timer that sleeps across the idle
// ticks left asleep by the main flow's guards that give the keyer nothing.

#include <gtest/gtest.h>

#include <string>

#include "support/contest.h"
#include "support/harness.h"

namespace varno {
namespace {

using testing::Harness;

// A QSO typed ahead in one go: the call, Enter through both RSTs, the
// message, Enter.
constexpr char kTypedQso[] = "LA2XYZ/D<enter><enter><enter>HED<enter>";

TEST(IdleWakeUpsTest, KeysTypedAheadAreTakenWithOneDrawing) {
  Harness h;
  testing::StartContest(h);
  const uint64_t before = h.machine().Flushes();
  h.Press(kTypedQso);
  ASSERT_EQ(h.File("TEST.LOG").size(), 53u) << h.Screen();
  EXPECT_EQ(h.machine().Flushes() - before, 1u) << "drawn between keys that were already there";
}

}  // namespace
}  // namespace varno
