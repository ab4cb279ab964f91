// libFuzzer target: arbitrary bytes as SETUP.DBF. Whatever the bytes, every field ends in its
// range and the derived values follow from in-range fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "services/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  settings = Settings{};
  const int read = parse_settings_text(reinterpret_cast<const char*>(data), size);
  if (read < 0 || read > SETTINGS_FIELDS) std::abort();
  int v[SETTINGS_FIELDS];
  settings_to_array(settings, v);
  const int high[SETTINGS_FIELDS] = {3, 6, 1, 2, 1, 1, 15, 1, 1, 1, 1, 1, 1};
  int products = 0;
  for (int i = 0; i < SETTINGS_FIELDS; i++) {
    if (v[i] < 0 || v[i] > high[i]) std::abort();
    if (i >= 7) products += v[i];
  }
  if (products > 1) std::abort();
  compute_derived_values();
  if (device_address < 1 || device_address > 16) std::abort();
  return 0;
}
