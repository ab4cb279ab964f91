// The run of kt610 from the command line to the end: the display check, the banner and its
// choice in the terminal, the serial driver, the window, the panel and its loop.
//
// Errors in kt610: kt610_main and kt610_screenshot end the run; they say on standard error what
// went wrong and return the exit status (0; 1 when the panel cannot work; 2 for a wrong
// command line). Below them, an operation that can fail returns 0 for success and -1 for
// failure, and panelsim_last_error() then says why in words the user can be shown (a failure
// of a layer below in that layer's words). The panel's loop has no failures: RstermEnd says
// how it ended, and its io's IO_ENDED and IO_END_KEY are ends, not errors.
#pragma once
#include <string>

#include "panelsim/kt610_options.h"

// What the last failed operation went wrong with ("" when nothing has failed).
const char* panelsim_last_error();

int kt610_main(int argc, const char* const* argv);

// The screenshot run: the panel drawn on the screen given and written as PNG. 0, or 1 with a
// message on standard error.
int kt610_screenshot(const std::string& path, const PanelScreen& screen);
