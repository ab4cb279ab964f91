// The KT610 Simulator entry: the serial driver is given up, kt610 runs as a child program on
// the chosen port, and the driver is installed again when it ends.
#pragma once
#include <string>
#include <vector>

int simulator_launch();  // the main menu's action; returns when the simulator has ended

// What is started: the program beside the running workbench (never one from the current
// directory), and its arguments ("kt610" and "0" for COM1 or "1" for COM2).
std::string simulator_path();
void simulator_set_path(const std::string& path);  // another program instead ("" undoes it)
std::vector<std::string> simulator_arguments();
