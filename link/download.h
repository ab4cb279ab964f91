// Download: the program in the editor goes to the controller as typed characters, line ends
// as CR, comments left out, with a pause after the commands that store or erase sequences.
#pragma once
#include <cstddef>
#include <cstdint>

struct EditBuffer;

// work: the editor's work area, at least length + 1 bytes; the text is copied there and the
// EditBuffer is left unchanged. Esc stops the sending early.
void download(EditBuffer* eb, uint8_t* work, size_t work_size);

// True when the byte at i (a blank or CR) follows one of the pause commands XE, XT, XD.
bool pause_after(const uint8_t* copy, size_t i);
