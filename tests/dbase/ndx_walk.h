// An index file read the plain way other dBASE readers read it, with none of the layer's
// code: the header's root, then down every child of every branch; and a search that goes
// down by the branch keys alone. What the tests compare the layer's files against.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct NdxWalk {
  bool readable = false;  // header and every block reached within the file
  std::vector<std::pair<std::string, uint32_t>> entries;  // leaf entries, left to right
  int empty_branches = 0;                                 // branches with no key (one child)
  int bad_separators = 0;      // separators not equal to the largest key under them
  std::vector<uint8_t> bytes;  // the file
  uint32_t root = 0, key_length = 0, group = 0;
};

NdxWalk ndx_walk_file(const std::string& path);

// Whether a search for (key, recno) that picks, at every branch, the first child whose
// separator is >= key (else the last) reaches a leaf from which the equal keys, read on leaf
// by leaf, hold recno.
bool ndx_walk_finds(const NdxWalk& w, const std::string& key, uint32_t recno);
