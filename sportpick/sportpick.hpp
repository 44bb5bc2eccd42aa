// SPDX-License-Identifier: MIT
#pragma once

namespace sportpick {

// The whole dialogue: asks for a temperature, writes the sport for it.
void Run();

}  // namespace sportpick
