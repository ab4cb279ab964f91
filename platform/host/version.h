// The project's version, as the build gives it (the version of the CMake project), for the
// --version of every program.
#pragma once

const char* program_version();
