// SETUP.DBF: "%d %d ..." thirteen times, no line end.
#include "services/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/file_replace.h"
#include "platform/host/regular_file.h"

Settings settings;
uint16_t editor_capacity = 32768;
int editor_line_width = 80;
int32_t device_address = 1;

namespace {
struct FieldRange {
  int low, high;
};
// Ranges of the thirteen fields in file order.
const FieldRange ranges[SETTINGS_FIELDS] = {{0, 3}, {0, 6}, {0, 1}, {0, 2}, {0, 1}, {0, 1}, {0, 15},
                                            {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}};

int* field(Settings& s, int i) {
  int* fields[SETTINGS_FIELDS] = {&s.editor_size, &s.baud_rate, &s.data_bits, &s.parity,
                                  &s.stop_bits,   &s.com_port,  &s.address};
  if (i < 7) return fields[i];
  return &s.product_flags[i - 7];
}
}  // namespace

void settings_to_array(const Settings& s, int out[SETTINGS_FIELDS]) {
  Settings copy = s;
  for (int i = 0; i < SETTINGS_FIELDS; i++) out[i] = *field(copy, i);
}

uint16_t capacity_for_size(int editor_size) {
  static const uint16_t capacities[4] = {16384, 32768, 49152, 64512};
  if (editor_size < 0 || editor_size > 3) editor_size = 1;
  return capacities[editor_size];
}

int size_for_capacity(uint16_t capacity) {
  for (int size = 0; size < 4; size++)
    if (capacity_for_size(size) == capacity) return size;
  return -1;
}

void compute_editor_capacity() { editor_capacity = capacity_for_size(settings.editor_size); }

void compute_line_width() {
  editor_line_width = settings.product_flags[PRODUCT_TANDEM] == 1 ? 160 : 80;
}

void compute_device_address() {
  int a = settings.address;
  if (a < 0 || a > 15) a = 0;
  device_address = a + 1;
}

void compute_derived_values() {
  compute_editor_capacity();
  compute_line_width();
  compute_device_address();
}

namespace {

// What the file operations leave for the next: the errno of a file that was there and could
// not be read (0 none), which keeps it from being written over, and the last failure's text.
struct SettingsFileState {
  int unreadable = 0;
  std::string last_error;
};

SettingsFileState& file_state() {
  static SettingsFileState state;
  return state;
}

int fail(const std::string& why) {
  file_state().last_error = why;
  return -1;
}

std::string unreadable_text(const char* path) {
  return std::string(path) + " unreadable (" + std::strerror(file_state().unreadable) + ")";
}

// One "%d" of scanf: white space, a sign, digits. A number too large for any field (however
// many digits) saturates, so that it is out of range instead of wrapping into it.
bool scan_number(const char*& p, const char* end, long* value) {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) p++;
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  if (q == end || *q < '0' || *q > '9') return false;
  long v = 0;
  for (; q < end && *q >= '0' && *q <= '9'; q++)
    if (v < 1000000) v = v * 10 + (*q - '0');
  p = q;
  *value = negative ? -v : v;
  return true;
}

}  // namespace

int parse_settings_text(const char* text, size_t length) {
  Settings defaults;
  const char* p = text;
  const char* end = text + length;
  int read = 0;
  for (int i = 0; i < SETTINGS_FIELDS; i++) {
    long value;
    if (!scan_number(p, end, &value)) break;
    read++;
    bool in_range = value >= ranges[i].low && value <= ranges[i].high;
    *field(settings, i) = in_range ? int(value) : *field(defaults, i);
  }
  // At most one product may be chosen; a hand-edited file with several chooses none.
  int chosen = 0;
  for (int flag : settings.product_flags) chosen += flag;
  if (chosen > 1)
    for (int& flag : settings.product_flags) flag = 0;
  return read;
}

const char* settings_last_error() { return file_state().last_error.c_str(); }

void settings_forget_unreadable_file() { file_state() = SettingsFileState{}; }

int read_settings_file(const char* path) {
  settings_forget_unreadable_file();
  std::string text;
  if (read_regular_file(path, &text, size_t(1) << 16) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      file_state().unreadable = errno;
      file_state().last_error = unreadable_text(path);
    }
    return 0;
  }
  return parse_settings_text(text.data(), text.size());
}

int write_settings_file(const char* path) {
  if (file_state().unreadable != 0) return fail(unreadable_text(path));
  file_state().last_error.clear();
  int v[SETTINGS_FIELDS];
  settings_to_array(settings, v);
  char text[160];
  int n = std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d %d %d %d %d", v[0], v[1],
                        v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
  FileReplacement r;
  if (replace_file_begin(r, path) == 0 && replace_file_write(r, text, size_t(n)) == 0 &&
      replace_file_commit(r) == 0)
    return 0;
  // A SETUP.DBF its user may write, in a folder he may not: written where it stands.
  if (replace_file_refused_by_folder(r) && replace_file_in_place(path, text, size_t(n)) == 0)
    return 0;
  return fail(r.error == EINVAL ? std::string(path) + " is not a plain file"
                                : std::string(std::strerror(r.error)));
}
