// SPDX-License-Identifier: MIT
#pragma once

namespace strictmax {

// The whole dialogue: asks for two numbers, writes the greater.
void Run();

}  // namespace strictmax
