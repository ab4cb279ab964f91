// A copy of workbench elsewhere (cp build/bin/workbench ~/bin) looks for its data files beside
// itself, in the folder the build installs them to, then in $WORKBENCH_DATA; when none has them
// it says so on standard error, naming the folders, before the screen would open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path BUILT = fs::path(WB_BINARY_DIR) / "bin" / "workbench";
const fs::path SHIPPED = fs::path(WB_BINARY_DIR) / "share" / "workbench";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// What the copy says on standard error when started (without a terminal it then stops).
std::string started_says(const fs::path& program, const fs::path& dir, const std::string& data) {
  const fs::path err = dir / "err.txt";
  const std::string env =
      data.empty() ? "env -u WORKBENCH_DATA" : "env WORKBENCH_DATA=" + quoted(data);
  const std::string cmd = "cd " + quoted(dir.string()) + " && " + env + " " +
                          quoted(program.string()) + " </dev/null >/dev/null 2>" +
                          quoted(err.string());
  std::system(cmd.c_str());
  std::ifstream in(err);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DataFolder, ACopiedProgramFindsItsDataOrNamesTheFoldersItLookedIn) {
  char tmpl[] = "/tmp/wb-data-folder-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  fs::create_directories(root / "bin");
  fs::create_directories(root / "run");
  fs::create_directories(root / "empty");
  const fs::path copy = root / "bin" / "workbench";
  fs::copy_file(BUILT, copy);
  const std::string missing = "workbench: no data files (MSG.DBF, HELP.DBF, ...) in ";
  const struct {
    const char* what;
    std::string data;  // $WORKBENCH_DATA ("" unset)
    bool beside;       // share/workbench beside the copy's folder
    std::string says;  // "" nothing about data files
  } cases[] = {
      {"nowhere", "", false,
       missing + "., " + (root / "share" / "workbench").string() +
           ", " WB_INSTALLED_DATA_DIR
           " or $WORKBENCH_DATA (not set); without them there are no titles, no help and "
           "no library\n"},
      {"$WORKBENCH_DATA", SHIPPED.string(), false, ""},
      {"an empty $WORKBENCH_DATA", (root / "empty").string(), false,
       missing + "., " + (root / "share" / "workbench").string() + ", " WB_INSTALLED_DATA_DIR ", " +
           (root / "empty").string() + "; without them"},
      {"beside the copy", "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "share");
    if (c.beside) fs::create_directory_symlink(SHIPPED.parent_path(), root / "share");
    const std::string said = started_says(copy, root / "run", c.data);
    if (c.says.empty())
      EXPECT_EQ(said.find("data files"), std::string::npos) << said;
    else
      EXPECT_EQ(said.rfind(c.says, 0), 0u) << said;
  }
  fs::remove_all(root);
}

}  // namespace
