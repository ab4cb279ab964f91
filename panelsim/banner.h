// The banner screens of kt610 on the 80 x 25 cell screen: the launch banner, the standalone
// banner with its port choice, and the two adapter error screens; and the keys that answer
// them. Positions in the tables below are those of the text console: rows and columns count
// from 1, and a text panel's positions count from its own top-left corner.
#pragma once
#include <optional>

#include "panelsim/com_port.h"

enum class Banner { LAUNCH, STANDALONE, ADAPTER_LAUNCHED, ADAPTER_STANDALONE };

void banner_draw(Banner b);  // the whole screen; the cursor hidden

// The launch choice: keys are read until Enter or Esc. Enter gives the port the argument
// chose (launch_port), Esc no port.
std::optional<ComPort> launch_choice(ComPort launch_port);
// The port choice: keys are read until "1" (COM1), "2" (COM2) or "3" (no port: the end).
std::optional<ComPort> port_choice();
