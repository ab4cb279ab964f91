// kt610: the program entry.
#include "panelsim/kt610_start.h"

int main(int argc, char** argv) { return kt610_main(argc, argv); }
