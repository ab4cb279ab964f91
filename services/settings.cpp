// SETUP.DBF: "%d %d ..." thirteen times, no line end.
#include "services/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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

int read_settings_file(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  Settings defaults;
  int read = 0;
  for (int i = 0; i < SETTINGS_FIELDS; i++) {
    int value;
    if (std::fscanf(f, "%d", &value) != 1) break;
    read++;
    bool in_range = value >= ranges[i].low && value <= ranges[i].high;
    *field(settings, i) = in_range ? int(value) : *field(defaults, i);
  }
  std::fclose(f);
  // At most one product may be chosen; a hand-edited file with several chooses none.
  int chosen = 0;
  for (int flag : settings.product_flags) chosen += flag;
  if (chosen > 1)
    for (int& flag : settings.product_flags) flag = 0;
  return read;
}

int write_settings_file(const char* path) {
  int v[SETTINGS_FIELDS];
  settings_to_array(settings, v);
  char text[160];
  int n = std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d %d %d %d %d", v[0], v[1],
                        v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
  std::string tmp = std::string(path) + ".new";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  bool ok = ::write(fd, text, size_t(n)) == n && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path) != 0) {
    ::unlink(tmp.c_str());
    return -1;
  }
  return 0;
}
