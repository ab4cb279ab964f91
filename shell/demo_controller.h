// `workbench --demo`: the virtual controller on a pseudo-terminal serves as COM1 for this run
// and ends with the program.
#pragma once

int start_demo_controller();  // 0, or 1 with a message on stderr
