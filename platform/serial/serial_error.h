// Inside the serial library: the text of the last failure, which xc_last_error shows. Both
// the port unit and the xc_* layer set it; neither calls the other for it.
#pragma once
#include <string>

void serial_set_error(const std::string& text);
void serial_clear_error();
