// `workbench --demo`: a virtual controller on a pseudo-terminal serves as COM1 and another as
// COM2 for this run; they end with the program.
#pragma once

int start_demo_controller();  // 0, or 1 with a message on stderr
