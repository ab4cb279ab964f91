// The command reference of the editor's F5: the commands of COMMAND.DBF that the chosen
// product understands, in a list; Enter types the highlighted command at the cursor, F1
// shows its help topic over the list, Esc leaves.
#pragma once
#include "editor/edit_buffer.h"

constexpr const char* COMMAND_FILE = "COMMAND.DBF";

// The product columns of COMMAND.DBF, in the order of the products' flags (QV, 730,
// Tandem 4 / MDR, VT, WT); product Other has none and lists every command.
constexpr const char* COMMAND_PRODUCT_FIELDS[5] = {"C_QV", "C_730", "C_TANDEM_4", "C_VT", "C_WT"};

void command_reference(EditBuffer* eb);
