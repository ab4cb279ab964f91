// Packing the program library at Quit.
#include "library/program_library_pack.h"

#include "library/table_open.h"
#include "platform/dbase/db.h"

int pack_program_library() {
  int packed = 0;
  if (open_table_and_index("PROG.DBF", "PROG.NDX", nullptr)) packed = db_pack() == 0 ? 1 : 0;
  db_close_all();
  return packed;
}
