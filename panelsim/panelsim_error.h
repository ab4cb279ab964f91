// Inside kt610: the text of the last failure, which panelsim_last_error shows.
#pragma once
#include <string>

void panelsim_set_error(const std::string& text);
