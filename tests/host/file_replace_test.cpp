// Replacing a file: the old file or the new one, whole, whatever fails; links kept; modes kept;
// nothing but regular files replaced; no fresh file left behind.
#include "platform/host/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/file_probe.h"
#include "tests/support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wb-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    set_replace_fault_hook(nullptr);
    fs::remove_all(dir);
  }
  std::string path(const char* name) const { return dir + "/" + name; }
  void put(const char* name, const std::string& text) const {
    ASSERT_EQ(replace_file_contents(path(name).c_str(), text.data(), text.size()), 0);
  }
  // Every entry of the folder but the ones named.
  size_t entries() const {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir)) n += e.path().filename().string()[0] == '.';
    return n;
  }
  std::string dir;
};

const char* failing_step = nullptr;
int fail_at(const char* step) { return std::strcmp(step, failing_step) == 0 ? ENOSPC : 0; }

TEST_F(FileReplaceTest, NewAndReplacedFilesHoldExactlyTheirContents) {
  put("A.TXT", "first");
  EXPECT_EQ(file_contents(path("A.TXT")), "first");
  put("A.TXT", "second, longer");
  EXPECT_EQ(file_contents(path("A.TXT")), "second, longer");
  put("A.TXT", "");
  EXPECT_EQ(file_contents(path("A.TXT")), "");
  EXPECT_EQ(entries(), 0u);  // no fresh file left
}

TEST_F(FileReplaceTest, AFailureAtAnyStepLeavesTheOldFileAndNoFreshOne) {
  put("A.TXT", "old program");
  for (const char* step : {"write", "sync", "rename"}) {
    failing_step = step;
    set_replace_fault_hook(fail_at);
    std::string why;
    EXPECT_EQ(replace_file_contents(path("A.TXT").c_str(), "new", 3, &why), -1) << step;
    EXPECT_EQ(why, std::strerror(ENOSPC)) << step;
    EXPECT_EQ(file_contents(path("A.TXT")), "old program") << step;
    EXPECT_EQ(entries(), 0u) << step;
  }
}

TEST_F(FileReplaceTest, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
  put("A.TXT", "x");
  ASSERT_EQ(::chmod(path("A.TXT").c_str(), 0640), 0);
  put("A.TXT", "y");
  struct stat st;
  ASSERT_EQ(::stat(path("A.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const mode_t old_mask = ::umask(027);
  put("B.TXT", "z");
  ::umask(old_mask);
  ASSERT_EQ(::stat(path("B.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileReplaceTest, ALinkStaysAndTheFileItNamesIsReplacedInItsOwnFolder) {
  fs::create_directory(path("real"));
  put("real/SETUP.DBF", "old");
  fs::create_symlink("real/SETUP.DBF", path("SETUP.DBF"));
  put("SETUP.DBF", "new");
  EXPECT_TRUE(fs::is_symlink(path("SETUP.DBF")));
  EXPECT_EQ(file_contents(path("real/SETUP.DBF")), "new");
  EXPECT_EQ(replacement_target(path("SETUP.DBF").c_str()), path("real/SETUP.DBF"));
  // A dangling link makes the file it names.
  fs::create_symlink("real/NEW.DBF", path("NEW.DBF"));
  put("NEW.DBF", "made");
  EXPECT_EQ(file_contents(path("real/NEW.DBF")), "made");
}

TEST_F(FileReplaceTest, AFileWithTheLongestNameTheFolderTakesIsMadeAndReplaced) {
  // The fresh file's name adds to the target's: it is cut so that it is still a name.
  const long most = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  ASSERT_GT(most, 8);
  for (const std::string& name :
       {std::string(size_t(most), 'n'), std::string(size_t(most) - 7, 'm'),
        std::string(size_t(most) - 9, 'a') + "\xC3\xA9\xC3\xA9"}) {
    SCOPED_TRACE(name.size());
    put(name.c_str(), "first");
    put(name.c_str(), "second");
    EXPECT_EQ(file_contents(path(name.c_str())), "second");
    EXPECT_EQ(entries(), 0u);
  }
}

TEST_F(FileReplaceTest, OnlyRegularFilesAreReplaced) {
  fs::create_directory(path("FOLDER"));
  ASSERT_EQ(::mkfifo(path("PIPE").c_str(), 0600), 0);
  for (const char* name : {"FOLDER", "PIPE"}) {
    std::string why;
    EXPECT_EQ(replace_file_contents(path(name).c_str(), "x", 1, &why), -1) << name;
    EXPECT_FALSE(why.empty());
  }
  EXPECT_TRUE(fs::is_directory(path("FOLDER")));
  EXPECT_TRUE(fs::is_fifo(path("PIPE")));
  EXPECT_EQ(entries(), 0u);
}

TEST_F(FileReplaceTest, AReadOnlyFolderOrFileFailsWithItsReason) {
  // A read-only file is its owner's "do not overwrite" even where the folder would let a
  // rename replace it. Permissions bind only an unprivileged user: the check runs as nobody
  // in a child when root.
  struct Case {
    const char* what;
    mode_t file_mode, folder_mode;
  };
  for (const Case& c : {Case{"read-only folder", 0644, 0555}, Case{"read-only file", 0444, 0777}}) {
    SCOPED_TRACE(c.what);
    put("A.TXT", "old");
    ASSERT_EQ(::chmod(path("A.TXT").c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.folder_mode), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!become_unprivileged()) ::_exit(10);
      std::string why;
      if (replace_file_contents(path("A.TXT").c_str(), "x", 1, &why) != -1) ::_exit(11);
      ::_exit(why == std::strerror(EACCES) ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(dir.c_str(), 0700);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(file_contents(path("A.TXT")), "old");
    EXPECT_EQ(entries(), 0u);
    ::chmod(path("A.TXT").c_str(), 0644);
  }
}

TEST_F(FileReplaceTest, AFileItsUserMayWriteInAFolderHeMayNotIsWrittenWhereItStands) {
  // The folder takes no fresh file, but the file's own mode lets anybody write it: the
  // contents change, in place, mode and all, and nothing else appears.
  put("OPEN.TXT", "old");
  ASSERT_EQ(::chmod(path("OPEN.TXT").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path("OPEN.TXT").c_str(), &before), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!become_unprivileged()) ::_exit(10);
    std::string why;
    ::_exit(replace_file_contents(path("OPEN.TXT").c_str(), "new", 3, &why) == 0 ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(dir.c_str(), 0700);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file_contents(path("OPEN.TXT")), "new");
  struct stat after {};
  ASSERT_EQ(::stat(path("OPEN.TXT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(entries(), 0u);
}

}  // namespace
