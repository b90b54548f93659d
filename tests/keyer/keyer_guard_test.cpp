// SPDX-License-Identifier: GPL-3.0-or-later
// The main flow's guard over the keyer state: a wait for a key while it is
// held would hold every tick as long, and debug builds stop there.

#include <gtest/gtest.h>

#include "keyer/keyer_keys.h"
#include "keyer/keyer_state.h"
#include "support/system_rig.h"

namespace varno {
namespace {

TEST(KeyerGuardDeathTest, WaitingForAKeyWhileHoldingTheGuardIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::SystemRig rig;
  KeyerBetweenKeys(rig.s());  // without the guard all is well
  EXPECT_DEBUG_DEATH(
      {
        KeyerGuard guard(rig.s());
        KeyerBetweenKeys(rig.s());
      },
      "holding the keyer guard");
}

}  // namespace
}  // namespace varno
