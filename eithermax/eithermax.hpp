// SPDX-License-Identifier: MIT
#pragma once

namespace eithermax {

// The whole dialogue: asks for two numbers, writes the larger.
void Run();

}  // namespace eithermax
