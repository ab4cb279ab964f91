// The last step of the program library at Quit: deleted programs are removed for good.
#pragma once

// Opens PROG.DBF with PROG.NDX (no failure message), packs it when that worked, then
// closes every table. Returns 1 when the library was packed, 0 otherwise; Quit goes on
// either way.
int pack_program_library();
