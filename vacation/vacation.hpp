// SPDX-License-Identifier: MIT
#pragma once

namespace vacation {

// The whole dialogue: asks for the holiday's start and length, writes its
// begin and end dates.
void Run();

}  // namespace vacation
