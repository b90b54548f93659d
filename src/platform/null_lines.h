// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keying lines that lead nowhere: what a practice contest keys, so that no
// device behind a port is ever opened, whatever the keyer is asked.

#include <cstdint>
#include <string>

#include "platform/backends.h"

namespace varno {

class NullLines : public LineBackend {
 public:
  std::string Select(uint16_t, uint8_t) override { return {}; }
  void Release() override {}
  void WriteRegister(uint16_t, uint8_t) override {}
  std::string TakeFault() override { return {}; }
};

}  // namespace varno
