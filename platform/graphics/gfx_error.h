// Inside the graphics layer: the text of the last failure, which gfx_last_error shows. The
// picture writer and the window set it.
#pragma once
#include <string>

void gfx_set_error(const std::string& text);
