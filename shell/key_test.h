// The key-test screen (`workbench --keys`): shows, for every key pressed, the DOS code it
// became, its name and the bytes the terminal sent, so that a terminal sending something
// unusual can be seen at once. Two Esc in a row leave it. The end-to-end tests drive it too.
#pragma once

// Opens the terminal itself (and closes it again) unless it is already open; reads the
// terminal directly, so the keyboard reader must not be attached to it meanwhile.
// Returns the exit code: 0, or 1 when the terminal cannot be used (the reason on stderr).
int run_key_test();
