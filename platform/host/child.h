// Running a child program and waiting for it (the panel simulator).
#pragma once
#include <string>
#include <vector>

// Starts path with the arguments (argv[0] included) and the current environment plus the
// given NAME=VALUE entries, and waits for it. The child gets SIGINT and SIGQUIT at their
// defaults whatever this program does with them, and its standard error goes to stderr_fd
// when that is not -1. Returns its exit status, -1 when it could not be started (with the
// reason's errno in *start_error when given) and -2 when a signal ended it. A SIGTERM or SIGHUP
// that comes while it waits goes on to the child, and is raised again here once the child has
// ended, so that neither outlives the other.
int run_child_and_wait(const std::string& path, const std::vector<std::string>& argv,
                       const std::vector<std::string>& extra_env = {}, int stderr_fd = -1,
                       int* start_error = nullptr);
