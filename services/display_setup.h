// The display set-up chosen at start-up from the adapter and the one command-line switch.
#pragma once

enum DisplaySetup { DISPLAY_AS_DETECTED = 0, DISPLAY_MONO = 1, DISPLAY_CGA = 2 };

// Which set-up the arguments (those left after the long options) and the adapter select:
// only a single argument is looked at, as a substring of the switch lists.
DisplaySetup display_setup_for(int argc, const char* const* args, bool monochrome_adapter);

// True for a word that selects a set-up by that rule (any part of a listed switch, "mono"
// for one).
bool is_display_switch(const char* arg);

// Applies it: colour_display, the toolkit's attribute sets, video settings, colour names.
void apply_display_setup(DisplaySetup setup);

// A terminal without colours, or NO_COLOR set, counts as a monochrome adapter.
bool monochrome_adapter(bool terminal_has_colours);
