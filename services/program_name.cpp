/*
 * Keeps one shared name buffer, all zeros until clear_program_name blanks it.
 */
#include "services/program_name.h"

#include <cstring>

char current_program_name[PROGRAM_NAME_LENGTH + 1];

void clear_program_name() {
  std::memset(current_program_name, ' ', PROGRAM_NAME_LENGTH);
  current_program_name[PROGRAM_NAME_LENGTH] = 0;
}
