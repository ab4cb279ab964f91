// The last failure's text of the serial library.
#include "platform/serial/serial_error.h"

#include "platform/serial/serial.h"

namespace {
std::string last_error;
}  // namespace

void serial_set_error(const std::string& text) { last_error = text; }
void serial_clear_error() { last_error.clear(); }
const char* xc_last_error() { return last_error.c_str(); }
