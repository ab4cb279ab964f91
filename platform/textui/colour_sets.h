// The colour sets (0-9) the program's windows use, by role; colour_set_attr gives each set's
// attribute (the colour and the monochrome tables live with the windows). Sets 2, 3 and 7 are
// the toolkit's and no screen asks for them.
#pragma once

constexpr int COLOUR_SET_PLAIN = 0;       // black on white: forms, lists, a new window's default
constexpr int COLOUR_SET_BRIGHT = 1;      // bright white on blue: the key test's box
constexpr int COLOUR_SET_POPUP = 4;       // black on white: message boxes and questions
constexpr int COLOUR_SET_BACKGROUND = 5;  // light grey on blue: the main screen and its bar
constexpr int COLOUR_SET_ALERT = 6;       // bright white on red: the port check's report
constexpr int COLOUR_SET_STATUS = 8;      // black on white: the status line
constexpr int COLOUR_SET_TEXT = 9;        // bright white on blue: the editor, start and end screens
