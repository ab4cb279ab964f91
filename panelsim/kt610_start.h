// The run of kt610 from the command line to the end: the display check, the banner and its
// choice in the terminal, the serial driver, the window, the panel and its loop.
#pragma once

int kt610_main(int argc, const char* const* argv);

// The screenshot run: the panel drawn for the options' display kind and written as PNG.
// 0, or 1 with a message on standard error.
int kt610_screenshot(const char* path, bool ega, bool mono);
