// path_kind on what a user may type for a file to write: new names, files, links, folders,
// devices, FIFOs and folders that are not there; and the reasons given for the refused ones.
#include "platform/host/path_kind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/unprivileged.h"

namespace {

TEST(PathKind, WhatAPathNamesAndWhyItIsRefused) {
  const std::string dir = std::string(::testing::TempDir()) + "/pk" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  std::ofstream(dir + "/file.txt") << "x";
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("file.txt", (dir + "/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.txt", (dir + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("sub", (dir + "/sublink").c_str()), 0);
  ASSERT_EQ(symlink("file.txt/x", (dir + "/under_file").c_str()), 0);
  ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);

  struct Case {
    std::string path;
    PathKind kind;
    std::string problem;
  } cases[] = {
      {dir + "/new.txt", PATH_NEW, ""},
      {dir + "/file.txt", PATH_FILE, ""},
      {dir + "/link", PATH_FILE, ""},
      {dir + "/dangling", PATH_DANGLING,
       dir + "/dangling is a link to nowhere.txt, which does not exist."},
      {dir + "/under_file", PATH_DANGLING,
       dir + "/under_file is a link to file.txt/x, which does not exist."},
      {dir + "/loop", PATH_DANGLING, dir + "/loop is a loop of links."},
      {dir + "/sub", PATH_FOLDER, dir + "/sub is a folder."},
      {dir + "/sublink", PATH_FOLDER, dir + "/sublink is a folder."},
      {dir, PATH_FOLDER, dir + " is a folder."},
      {"/", PATH_FOLDER, "/ is a folder."},
      {"/dev/null", PATH_SPECIAL, "/dev/null is a device, not a file."},
      {dir + "/fifo", PATH_SPECIAL, dir + "/fifo is a FIFO, not a file."},
      {dir + "/missing/out.txt", PATH_NO_FOLDER, "There is no folder " + dir + "/missing."},
      {dir + "/file.txt/out.txt", PATH_NO_FOLDER, "There is no folder " + dir + "/file.txt."},
      {dir + "/gone/", PATH_NO_FOLDER, "There is no folder " + dir + "/gone."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_kind(c.path.c_str()), c.kind) << c.path;
    EXPECT_EQ(path_kind_problem(c.path.c_str(), c.kind), c.problem) << c.path;
  }
  // A name without a folder lives in the current one.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  EXPECT_EQ(path_kind("new.txt"), PATH_NEW);
  EXPECT_EQ(path_kind("sub"), PATH_FOLDER);
  std::filesystem::current_path(here);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The system refuses a path too long rather than cut it; so does path_kind, with the reason,
// wherever the long name stands and whether or not its folder is there.
TEST(PathKind, APathTooLongForTheSystemIsRefusedWithTheReason) {
  const std::string dir = std::string(::testing::TempDir()) + "/pkl" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  const long most = name_max_in(dir.c_str());
  ASSERT_GT(most, 8);
  const std::string longest(size_t(most), 'n'), over(size_t(most) + 1, 'x');
  const std::string over_shown =
      "\"" + over.substr(0, 24) + "...\" has " + std::to_string(most + 1) +
      " bytes: the file system takes at most " + std::to_string(most) + ".";
  // Two-byte characters: the name is measured in bytes and shown in whole characters.
  std::string wide;
  while (long(wide.size()) <= most) wide += "\xC3\xA9";
  std::string deep = dir;
  while (deep.size() < size_t(PATH_MAX)) deep += "/abcdefgh";
  const std::string whole =
      "The path is too long: the system takes at most " + std::to_string(PATH_MAX - 1) + " bytes.";
  struct Case {
    std::string path;
    PathKind kind;
    std::string problem;
  } cases[] = {
      {dir + "/" + longest, PATH_NEW, ""},
      {dir + "/" + over, PATH_TOO_LONG, "The name " + over_shown},
      {dir + "/" + over + "/out.txt", PATH_TOO_LONG, "The name " + over_shown},
      {dir + "/missing/" + over, PATH_TOO_LONG, "The name " + over_shown},
      {dir + "/" + wide, PATH_TOO_LONG,
       "The name \"" + wide.substr(0, 24) + "...\" has " + std::to_string(wide.size()) +
           " bytes: the file system takes at most " + std::to_string(most) + "."},
      {deep, PATH_TOO_LONG, whole},
      {deep.substr(0, size_t(PATH_MAX) - 1), PATH_NO_FOLDER, ""},  // fits; its folders do not exist
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_kind(c.path.c_str()), c.kind) << c.path.substr(0, 80);
    if (c.kind != PATH_NO_FOLDER) {
      EXPECT_EQ(path_kind_problem(c.path.c_str(), c.kind), c.problem) << c.path.substr(0, 80);
    }
    EXPECT_EQ(path_length_problem(c.path.c_str()).empty(), c.kind != PATH_TOO_LONG);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(PathKind, AFileToWriteThatIsReadOnlyIsRefused) {
  // Permissions bind only an unprivileged user: the check runs as nobody in a child when root.
  const std::string dir = std::string(::testing::TempDir()) + "/pkro" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  const std::string locked = dir + "/locked.txt", open_file = dir + "/open.txt";
  std::ofstream(locked) << "x";
  std::ofstream(open_file) << "x";
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  ASSERT_EQ(chmod(open_file.c_str(), 0666), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!become_unprivileged()) _exit(10);
    if (path_write_problem(locked.c_str(), PATH_FILE) != locked + " is read-only.") _exit(11);
    if (!path_write_problem(open_file.c_str(), PATH_FILE).empty()) _exit(12);
    if (!path_kind_problem(locked.c_str(), PATH_FILE).empty()) _exit(13);  // fine to read
    if (path_write_problem(dir.c_str(), PATH_FOLDER) != dir + " is a folder.") _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
