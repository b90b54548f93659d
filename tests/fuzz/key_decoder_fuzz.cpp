// SPDX-License-Identifier: GPL-3.0-or-later
// The key decoder, whatever bytes the terminal sends: the keys are the
// same however the bytes are cut into reads, and each is a key the PC has.
// The first byte chooses the TERM and where the reads are cut.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_rig.h"
#include "platform/keys.h"
#include "platform/linux/key_decoder.h"

using namespace varno;

namespace {

std::vector<KeyCode> DecodeInReads(const std::string& term, std::string_view bytes, size_t read_size) {
  KeyDecoder decoder(term);
  std::vector<KeyCode> keys;
  const auto take = [&keys](const std::vector<KeyCode>& more) {
    keys.insert(keys.end(), more.begin(), more.end());
  };
  while (!bytes.empty()) {
    const size_t n = std::min(read_size, bytes.size());
    take(decoder.Push(bytes.substr(0, n)));
    bytes.remove_prefix(n);
  }
  take(decoder.EscapeTimerExpired());
  if (decoder.PendingTimeoutMs() != -1) fuzzing::Fault("bytes kept after the escape wait ran out");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // TERM values of the terminals the logger meets, and one unknown.
  static const std::array<std::string, 4> kTerms = {"xterm-256color", "screen", "tmux-256color", "dumb-x"};
  if (size == 0) return 0;
  const std::string& term = kTerms[data[0] % kTerms.size()];
  const size_t read_size = 1 + data[0] / kTerms.size();
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<KeyCode> whole = DecodeInReads(term, bytes, bytes.size() + 1);
  for (const KeyCode key : whole)
    if (key == 0 || (IsExtended(key) && (key & 0xFF) != 0)) fuzzing::Fault("a key the PC has no code for");
  if (DecodeInReads(term, bytes, read_size) != whole)
    fuzzing::Fault("the keys depend on how the reads are cut");
  return 0;
}
