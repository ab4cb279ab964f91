// --version of the three programs: each names itself and the version of the build's project,
// with exit status 0.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(ProgramVersion, EveryProgramGivesTheProjectsVersion) {
  for (const char* program : {"workbench", "kt610", "ctlsim"}) {
    SCOPED_TRACE(program);
    const std::string cmd = std::string("'") + WB_BINARY_DIR + "/bin/" + program + "' --version";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(out, std::string(program) + " " + WB_PROJECT_VERSION + "\n");
  }
}

}  // namespace
