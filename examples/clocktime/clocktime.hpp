// SPDX-License-Identifier: MIT
#pragma once

// Asks how many minutes of the day have gone by and writes the time of day.
void TellTime();
