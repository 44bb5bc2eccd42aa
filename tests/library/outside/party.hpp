// SPDX-License-Identifier: MIT
#pragma once

// Asks how many guests come and what each pays, and writes the total.
void AskPrices();
