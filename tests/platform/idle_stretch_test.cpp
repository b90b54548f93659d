// SPDX-License-Identifier: GPL-3.0-or-later
// The stretch a timer sleeps across, on its own with a scripted owner of
// vector 8: what the plan takes, what the holds of the lock account on the
// grid, when the stretch no longer stands and what the wake-up closes.

#include "platform/idle_stretch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/tick_grid.h"

namespace varno {
namespace {

// The owner of vector 8 as the stretch sees it: so many of the coming
// IRQ0s would only count, one fewer for each accounted.
class ScriptedSource final : public IdleIrq0s {
 public:
  uint32_t Skippable() override { return allows; }
  void Skip(uint32_t n) override {
    skipped += n;
    allows -= n;
  }
  uint32_t allows = 0;
  uint32_t skipped = 0;
};

enum class Op {
  kPlan,          // without a grid; expect what it plans
  kPlanOnGrid,    // on the grid at `at`; expect what it plans
  kAccountDueBy,  // at `at`; expect the IRQ0s skipped so far
  kStands,        // at `at`; expect 1 or 0
  kClose,         // n came, woken at `at`; expect what it accounts
  kLead,          // expect LeadNs()
  kGiveWork,      // the main flow leaves n skippable
};

struct Step {
  Op op;
  int64_t at = 0;  // ns from the deadline of the stretch's first IRQ0
  uint32_t n = 0;
  int64_t expect = 0;
};

TEST(IdleStretch, PlanAccountStandAndClose) {
  constexpr uint32_t kDivisor = 65536;
  const int64_t p = TickGrid(0).DeadlineAfter(1, kDivisor);  // one IRQ0's period
  const int64_t ms = 1'000'000;
  struct Case {
    const char* what;
    bool has_source;
    uint32_t allows;
    std::vector<Step> steps;
    uint64_t irq0s;  // the IRQ0 and EOI counts after the steps
  };
  const std::vector<Case> cases = {
      {"without a source nothing is planned and the wake-up counts all that came",
       false,
       0,
       {{Op::kPlan, 0, 0, 0}, {Op::kStands, 0, 0, 1}, {Op::kClose, 3 * p, 3, 3}},
       3},
      {"without a grid only the wake-up accounts",
       true,
       5,
       {{Op::kPlan, 0, 0, 5},
        {Op::kAccountDueBy, 2 * p, 0, 0},
        {Op::kLead, 0, 0, 0},
        {Op::kClose, 5 * p, 5, 5}},
       5},
      {"a hold on the grid accounts the deadlines behind it, the wake-up the rest",
       true,
       6,
       {{Op::kPlanOnGrid, -10 * ms, 0, 6},
        {Op::kLead, 0, 0, 10 * ms},
        {Op::kAccountDueBy, p, 0, 2},
        {Op::kLead, 0, 0, p},
        {Op::kAccountDueBy, p + ms, 0, 2},
        {Op::kStands, p + ms, 0, 1},
        {Op::kClose, 4 * p, 4, 4}},
       4},
      {"work given in the stretch: it no longer stands, and the wake-up accounts only what the source allows",
       true,
       8,
       {{Op::kPlanOnGrid, 0, 0, 8},
        {Op::kAccountDueBy, 0, 0, 1},
        {Op::kGiveWork, 0, 2, 0},
        {Op::kStands, 0, 0, 0},
        {Op::kClose, 4 * p, 5, 3}},
       3},
      {"a wake-up before the holds' count still counts what they accounted",
       true,
       4,
       {{Op::kPlanOnGrid, 0, 0, 4}, {Op::kAccountDueBy, 2 * p, 0, 3}, {Op::kClose, 2 * p, 1, 3}},
       3},
      {"a source that allows nothing plans nothing, and the stretch stands",
       true,
       0,
       {{Op::kPlanOnGrid, 0, 0, 0},
        {Op::kStands, 0, 0, 1},
        {Op::kAccountDueBy, 5 * p, 0, 0},
        {Op::kClose, p, 1, 0}},
       0},
  };
  for (const Case& c : cases) {
    std::atomic<uint64_t> irq0s{0};
    std::atomic<uint64_t> eois{0};
    ScriptedSource source;
    source.allows = c.allows;
    IdleStretch stretch(irq0s, eois);
    if (c.has_source) stretch.SetSource(&source);
    const int64_t start = 1'000'000'000;  // the deadline of the first IRQ0 of the stretch
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      int64_t got = 0;
      switch (step.op) {
        case Op::kPlan:
          got = stretch.Plan();
          break;
        case Op::kPlanOnGrid:
          got = stretch.Plan(TickGrid(start), kDivisor, start + step.at);
          break;
        case Op::kAccountDueBy:
          stretch.AccountDueBy(start + step.at);
          got = source.skipped;
          break;
        case Op::kStands:
          got = stretch.Stands(start + step.at) ? 1 : 0;
          break;
        case Op::kClose:
          got = stretch.Close(step.n, start + step.at);
          EXPECT_FALSE(stretch.Planned()) << c.what;
          break;
        case Op::kLead:
          got = stretch.LeadNs();
          break;
        case Op::kGiveWork:
          source.allows = step.n;
          got = step.expect;
          break;
      }
      EXPECT_EQ(got, step.expect) << c.what << ", step " << i;
    }
    EXPECT_EQ(irq0s.load(), c.irq0s) << c.what;
    EXPECT_EQ(eois.load(), c.irq0s) << c.what;
    if (c.has_source) {
      EXPECT_EQ(source.skipped, c.irq0s) << c.what;
    }
  }
}

}  // namespace
}  // namespace varno
