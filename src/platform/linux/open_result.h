// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an open on the Linux side gives back: the thing opened, or none and
// the line that says why. A failure is returned with the result, never
// written through a pointer, as a port's Select returns its fault text.
#include <memory>
#include <string>

namespace varno {

template <class T>
struct OpenResult {
  std::unique_ptr<T> opened;  // null when the open failed
  std::string error;          // why, when it failed; empty otherwise
};

}  // namespace varno
