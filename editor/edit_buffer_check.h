// The EditBuffer's invariants, checked whole against the text: the storage and its limits,
// the end-of-text byte, the cursor's line, column and row and the view's first line as the
// text counts them, and after a command that the view shows the cursor's row. Tests and the
// key storm ask for the fault; in builds with assertions (Debug, the sanitizer and fuzz builds)
// the editing loop checks after every command and aborts on a fault.
#pragma once
#include <string>

#include "editor/edit_buffer.h"

// "" when every invariant holds, else what is wrong. With `after_key`, the cursor's row must
// also be inside the window (the view follows the cursor after every command).
std::string edit_buffer_fault(const EditBuffer* eb, bool after_key);

// After a command: a fault goes to standard error with the key that left it (the terminal
// given back first), and the program aborts. Nothing in builds without assertions (NDEBUG).
#ifdef NDEBUG
inline void edit_buffer_assert(const EditBuffer*) {}
#else
void edit_buffer_assert(const EditBuffer* eb);
#endif
