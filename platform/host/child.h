// Running a child program and waiting for it (the panel simulator).
#pragma once
#include <string>
#include <vector>

// Starts path with the arguments (argv[0] included) and the current environment plus the
// given NAME=VALUE entries, and waits for it. Returns its exit status, or -1 when it could not
// be started.
int run_child_and_wait(const std::string& path, const std::vector<std::string>& argv,
                       const std::vector<std::string>& extra_env = {});
