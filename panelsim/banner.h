// The banner screens of kt610 on the 80 x 25 cell screen: the launch banner, the standalone
// banner with its port choice, and the two adapter error screens; and the keys that answer
// them. Positions in the tables below are those of the text console: rows and columns count
// from 1, and a text panel's positions count from its own top-left corner.
#pragma once

enum class Banner { LAUNCH, STANDALONE, ADAPTER_LAUNCHED, ADAPTER_STANDALONE };

void banner_draw(Banner b);  // the whole screen; the cursor hidden

// The launch choice: keys are read until Enter or Esc. Enter gives the port (1 when the
// first character of the argument was "1", else 0: launch_port), Esc gives -1.
int launch_choice(int launch_port);
// The port choice: keys are read until "1" (port 0), "2" (port 1) or "3" (-1, the end).
int port_choice();
