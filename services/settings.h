// The Settings record (SETUP.DBF, a text file of thirteen decimal integers despite its name)
// and the values derived from it.
//
// Errors in services: the pop-ups keep the results the screens are given (ask_yes_no 1 or 0;
// a box whose window does not fit goes on without it, its window -1), and a missing or
// unreadable configuration file is no failure of its reader: the defaults stand. Our own
// operations that can fail return 0 for success and -1 for failure, and settings_last_error()
// then says why in words the user can be shown.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Thirteen small integers; kept as int (their file form is decimal text) so that menus can
// bind to them.
struct Settings {
  int editor_size = 1;  // 0-3: 16K, 32K, 48K, 64K
  int baud_rate = 4;    // 0-6: 300 ... 38400
  int data_bits = 1;    // 0 = 7, 1 = 8
  int parity = 0;       // 0 none, 1 odd, 2 even
  int stop_bits = 0;    // 0 = 1, 1 = 2
  int com_port = 0;     // 0 COM1, 1 COM2
  int address = 0;      // 0-15: device address 1-16
  // QV(A) Indexer/Drive, 730 Controller, Tandem 4 / MDR, VT, WT, Other: at most one is 1.
  int product_flags[6] = {0, 0, 0, 0, 0, 0};
};

enum Product {
  PRODUCT_QV = 0,
  PRODUCT_730 = 1,
  PRODUCT_TANDEM = 2,
  PRODUCT_VT = 3,
  PRODUCT_WT = 4,
  PRODUCT_OTHER = 5
};

extern Settings settings;
extern uint16_t editor_capacity;  // 16384, 32768, 49152 or 64512
extern int editor_line_width;     // 160 with Tandem 4 / MDR, else 80
extern int32_t device_address;    // 1-16

constexpr int SETTINGS_FIELDS = 13;

uint16_t capacity_for_size(int editor_size);
int size_for_capacity(uint16_t capacity);  // the editor_size index of a capacity; -1 for none
void compute_editor_capacity();
void compute_line_width();
void compute_device_address();
void compute_derived_values();

// What the last settings operation went wrong with ("" when it did not): "SETUP.DBF unreadable
// (Permission denied)", "SETUP.DBF is not a plain file".
const char* settings_last_error();

// Reads the file over the current record: a field the file does not supply, or supplies out
// of its range, keeps its default. A missing file changes nothing. Returns the fields read.
// A file that is there and cannot be read (EINVAL for a FIFO, a device or a folder) is never
// written over: it may hold the user's settings, kept from us only by its permissions;
// settings_last_error() says so until the next read.
int read_settings_file(const char* path);
// Forgets such a file, as a read that found none does (tests).
void settings_forget_unreadable_file();

// The same over text in memory (the file's bytes).
int parse_settings_text(const char* text, size_t length);

// Writes the record so that a crash or a full disk leaves the old file whole: a new file is
// written and flushed, then renamed over the old one (a link is followed and kept; the mode
// is kept). Returns 0, or -1 with settings_last_error() set; the old file stands.
int write_settings_file(const char* path);

// The thirteen fields in file order.
void settings_to_array(const Settings& s, int out[SETTINGS_FIELDS]);
