// A path typed into a path field names the file the user sees on screen: the field's code-page
// characters become the file system's UTF-8, the padding goes, "~/" is the home folder.
#include "services/typed_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(TypedPath, TheFieldBecomesTheNameTheFileSystemUses) {
  ::setenv("HOME", "/home/engineer", 1);
  struct Case {
    const char* field;
    std::string path;
  } cases[] = {
      {"/tmp/prog.txt      ", "/tmp/prog.txt"},
      {"r\x82sum\x82.txt   ", "r\xc3\xa9sum\xc3\xa9.txt"},  // é in the code page, then UTF-8
      {"~/progs/a.txt", "/home/engineer/progs/a.txt"},
      {"a~/b", "a~/b"},                  // only a leading ~/ stands for the home folder
      {"my file.txt  ", "my file.txt"},  // blanks inside are the name's own
      {"     ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(typed_path(c.field), c.path) << c.field;
}

}  // namespace
