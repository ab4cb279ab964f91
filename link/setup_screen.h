// The Set-Up screen: seven settings cycled with Enter, and CHECK OUT, which tests the line.
#pragma once

int setup_screen();  // the main menu's action; 0 when the form closes

// The value label item shows for an index (items 0-6), e.g. "  9600  ".
const char* setup_value_label(int item, int index);
