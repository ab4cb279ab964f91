// The name of the program in the editor: 30 characters and a terminating zero.
#pragma once

constexpr int PROGRAM_NAME_LENGTH = 30;
extern char current_program_name[PROGRAM_NAME_LENGTH + 1];
void clear_program_name();  // 30 blanks
