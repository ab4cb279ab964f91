// Keys that a test types at the right moment: each is typed as soon as its condition holds,
// checked on every pass of the program's wait (so a screen that loops without reading keys
// until something arrives can still be driven and ended).
#pragma once
#include <functional>
#include <string>

void type_when(std::function<bool()> condition, int key);
void type_text_when(std::function<bool()> condition, const std::string& text);
void clear_wait_script();
size_t wait_script_left();

// Conditions over the screen.
bool screen_shows(const std::string& text);  // anywhere on the screen
