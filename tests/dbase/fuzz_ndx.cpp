// libFuzzer target: arbitrary bytes as an index file image. A checked tree is walked both
// ways, searched, and changed; after every change it must still pass its own check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dbase/ndx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t RECORDS = 1000;
  NdxFile x;
  if (ndx_parse(x, data, size, RECORDS) != 0) return 0;
  NdxTree& t = x.tree;
  size_t entries = 0;
  NdxCursor c;
  for (bool ok = ndx_first(t, c); ok; ok = ndx_next(t, c)) ++entries;
  size_t back = 0;
  for (bool ok = ndx_last(t, c); ok; ok = ndx_prev(t, c)) ++back;
  if (back != entries) std::abort();

  // Keys taken from the tail of the input: sought, inserted and removed.
  std::vector<uint8_t> key(t.key_length, ' ');
  size_t at = size > 64 ? size - 64 : 0;
  for (int round = 0; round < 40 && at < size; ++round) {
    for (uint32_t i = 0; i < t.key_length; ++i) key[i] = data[(at + i) % size];
    uint32_t recno = 1 + (data[at] * 7u + round) % RECORDS;
    ndx_lower_bound(t, c, key.data(), t.key_length / 2 + 1);
    ndx_find(t, c, key.data(), recno);
    if (data[at] & 1) {
      ndx_insert(t, key.data(), recno);
    } else if (c.valid) {
      ndx_remove(t, ndx_cursor_key(t, c), ndx_cursor_recno(t, c));
    }
    if (ndx_check(t, RECORDS, false) != 0) std::abort();
    ++at;
  }
  return 0;
}
