// Test helper: a file's whole contents as bytes ("" when it cannot be read).
#pragma once
#include <string>

std::string file_contents(const std::string& path);
