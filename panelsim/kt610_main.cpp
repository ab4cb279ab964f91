// kt610: the program entry.
#include "panelsim/kt610_start.h"
#include "platform/host/out_of_memory.h"

int main(int argc, char** argv) {
  install_out_of_memory_handler();
  return kt610_main(argc, argv);
}
