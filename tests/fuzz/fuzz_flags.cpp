// A target's own libFuzzer flags ahead of the command line's.
#include "tests/fuzz/fuzz_flags.h"

#include <string>
#include <vector>

void fuzz_own_flags(int* argc, char*** argv, std::initializer_list<const char*> flags) {
  static std::vector<std::string> own;
  static std::vector<char*> args;
  own.assign(flags.begin(), flags.end());
  args.assign(*argv, *argv + *argc);
  // After the program's name, before the corpus folders; the command line's flags come later.
  for (size_t i = 0; i < own.size(); i++) args.insert(args.begin() + 1 + long(i), own[i].data());
  *argc = int(args.size());
  args.push_back(nullptr);
  *argv = args.data();
}
