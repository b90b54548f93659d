// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the operator's receiver hears beside the own sidetone (a practice
// contest's simulated band): a source the sound thread mixes in, period by
// period, at its own sample count. The interrupt side never touches it.

#include <cstddef>
#include <cstdint>

namespace varno {

class ReceiverAudio {
 public:
  virtual ~ReceiverAudio() = default;
  // The sound thread: the next `frames` samples of the receiver, mono, in
  // -1 .. 1, at the rate the source was made for. own_keyed: the own
  // transmitter is keyed (without QSK the receiver is muted meanwhile).
  // Never waits for another thread.
  virtual void Render(float* out, size_t frames, bool own_keyed) = 0;
};

}  // namespace varno
