// Arbitrary reply bytes into the directory, listing and variable readers: nothing may be
// written outside their buffers, and what they keep stays within its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "link/advanced_upload_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DirectoryReader d;
  directory_start(d);
  for (size_t i = 0; i < size; i++) {
    // Byte 0xFF stands for silence, so the fuzzer reaches the time-out path too.
    if (data[i] == 0xFF)
      directory_silence(d);
    else
      directory_feed(d, data[i]);
  }
  directory_silence(d);
  if (d.count < 0 || d.count > MAX_DIRECTORY_ENTRIES) std::abort();
  for (int i = 0; i < d.count; i++) {
    if (std::strlen(d.entries[i].number) > DIRECTORY_WORD_MAX) std::abort();
    if (std::strlen(d.entries[i].size) > DIRECTORY_WORD_MAX) std::abort();
    char shown[8];
    directory_show_word(d.entries[i].number, 6, shown);
    directory_number_digits(d.entries[i]);
  }
  ListingReader l;
  VariableReader v;
  bool listing_done = false, variable_done = false;
  for (size_t i = 0; i < size; i++) {
    uint8_t out = 0;
    if (!listing_done) {
      ReplyStep s = listing_feed(l, data[i], &out);
      listing_done = s == ReplyStep::end;
      if (s == ReplyStep::append && out == '\r') std::abort();  // line ends are dropped
    }
    if (!variable_done) {
      ReplyStep s = variable_feed(v, data[i], &out);
      variable_done = s == ReplyStep::end;
      if (s == ReplyStep::append && (out == '\r' || out == '\n')) std::abort();
    }
  }
  return 0;
}
