// The run of kt610 from the command line to the end: the display check, the banner and its
// choice in the terminal, the serial driver, the window, the panel and its loop.
#pragma once
#include <string>

#include "panelsim/kt610_options.h"

int kt610_main(int argc, const char* const* argv);

// The screenshot run: the panel drawn on the screen given and written as PNG. 0, or 1 with a
// message on standard error.
int kt610_screenshot(const std::string& path, const PanelScreen& screen);
