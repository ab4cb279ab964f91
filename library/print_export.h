// Print, Export and Import of the FILE menu: the program in the editor goes to the printer or
// to a text file at any path, or a text file's contents replace it. None of them touches the
// library or the program's name. A typed path is taken as services/typed_path.h says.
#pragma once
#include <string>

constexpr const char* PRINTER_NOT_READY_TEXT = "Printer Not Ready";
constexpr const char* PRINTING_ESC_STOPS_TEXT = " Printing... Press Esc to stop printing.";

// 128 (the FILE menu closes).
int print_program();
// 0.
int export_program();
// 16 when Enter was pressed and the file was read, otherwise 0.
int import_program();

// The bytes that Print sends for the program in the editor.
std::string printer_listing();
