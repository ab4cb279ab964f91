// Packing the program library at Quit.
#include "library/program_library_pack.h"

#include "library/library_access.h"
#include "library/table_open.h"
#include "platform/dbase/db.h"
#include "platform/host/paths.h"

int pack_program_library() {
  int packed = 0;
  LibraryHold hold;
  // A folder that never used the library is left without one; a library that another run is
  // using is packed by whichever run quits last.
  if (file_exists(PROGRAM_TABLE) && lock_program_library(hold) == 0 &&
      open_table_and_index(PROGRAM_TABLE, PROGRAM_INDEX, nullptr))
    packed = db_pack() == 0 ? 1 : 0;
  db_close_all();
  close_program_library(hold);
  return packed;
}
