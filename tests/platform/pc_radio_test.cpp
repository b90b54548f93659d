// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's frequency on the Pc: each move handed to the main flow once,
// and the key wait woken only by a frequency out of the quiet span, the
// band the logbook saw the radio on last.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/pc.h"
#include "support/scripted.h"

namespace varno {
namespace {

// Whether the key wait finds news: it ends at once when there is some;
// else it rests until a key comes, which a second thread types as soon as
// it sees the wait resting.
bool WaitFindsNews(Pc& pc) {
  std::atomic<bool> done{false};
  std::thread typist([&] {
    pc.WaitUntilIdle(done, 20000);
    pc.PushKey('x');
  });
  const bool news = !pc.WaitKeyOrNews();
  done.store(true);
  typist.join();
  EXPECT_EQ(pc.ReadKey(), 'x');
  return news;
}

TEST(PcRadio, TuningWithinTheQuietSpanWakesNothing) {
  ScriptedMachine m("/tmp");
  Pc& pc = m.pc();
  EXPECT_FALSE(pc.TakeRadioMove().has_value());

  // Before the first span every change is news.
  m.SetRadioFrequency(3'520'000);
  EXPECT_TRUE(WaitFindsNews(pc));
  std::optional<Pc::RadioMove> move = pc.TakeRadioMove();
  ASSERT_TRUE(move.has_value());
  EXPECT_EQ(move->from_hz, 0u);
  EXPECT_EQ(move->to_hz, 3'520'000u);
  EXPECT_FALSE(pc.TakeRadioMove().has_value());  // once
  pc.SetRadioQuietSpan(3'500'000, 4'000'000);

  // Tuned within the span: no news, but the move is there at the next look.
  m.SetRadioFrequency(3'531'000);
  m.SetRadioFrequency(3'999'999);
  EXPECT_FALSE(WaitFindsNews(pc));
  move = pc.TakeRadioMove();
  ASSERT_TRUE(move.has_value());
  EXPECT_EQ(move->from_hz, 3'520'000u);
  EXPECT_EQ(move->to_hz, 3'999'999u);

  // Out of it, to 4 MHz (its top edge is outside) or to nothing heard.
  for (const uint64_t hz : {4'000'000, 0}) {
    m.SetRadioFrequency(hz);
    EXPECT_TRUE(WaitFindsNews(pc)) << hz;
    EXPECT_EQ(pc.TakeRadioMove()->to_hz, hz);
    pc.SetRadioQuietSpan(3'500'000, 4'000'000);
  }
  m.SetRadioFrequency(3'520'000);
  pc.TakeRadioMove();

  // A frequency posted between the look and the new span, inside the span
  // it leaves: news all the same.
  m.SetRadioFrequency(7'010'000);
  EXPECT_TRUE(WaitFindsNews(pc));
  EXPECT_EQ(pc.TakeRadioMove()->to_hz, 7'010'000u);
  m.SetRadioFrequency(3'530'000);
  pc.SetRadioQuietSpan(7'000'000, 7'300'000);
  EXPECT_TRUE(WaitFindsNews(pc));
}

}  // namespace
}  // namespace varno
