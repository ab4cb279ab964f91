// Form fields of the toolkit: one or more entry fields in a window, edited in place and read
// together. A field edits a caller's text buffer through a picture, one character per
// position: X takes any character and makes letters upper case as they are typed, x takes any
// character as typed, # takes digits; any other picture character is a fixed character that
// the cursor steps over. After reading, the buffer holds what was typed, padded with blanks to
// the picture's width and ended by a zero (so it must hold the picture's width + 1 bytes).
//
// Keys while a field is active: characters are typed (overwriting, or inserting after Ins; the
// bell rings for a character that finds no room, or that pushes one out of a full field);
// a character typed as the first key in a field (see FormField::offered) first clears the
// offered text, while a movement or editing key first, or entering a field going back (which
// puts the cursor after its text), keeps it for editing;
// Left, Right, Home and End move in the field (End: after its last character); Backspace and
// Del delete; Left at the start and Right at the end go to the neighbouring field; Up and Down
// go to the previous and next field; Tab and Shift-Tab likewise, wrapping. The form ends with
// Enter on the last field, Up on the first, Down on the last, the field-exit key (10) and the
// abort key (only while it is set), and read_form returns that key. Which key the user
// pressed is for the form key traps to record in last_key (trap_form_keys): the form itself
// leaves last_key alone, since a trap may have turned the user's key into another code.
//
// While a field is active its description stands in the message window and its help topic is
// named for the help key; when the form ends, the message window and the topic are as before.
#pragma once
#include <string>
#include <vector>

// Field flags.
constexpr int FIELD_AUTO_EXIT = 0x0001;  // typing the last position leaves the field like Enter

struct FormField {
  int row = 0, col = 0;  // in the form's window
  char* buffer = nullptr;
  std::string picture;
  std::string description, help_topic;
  bool has_description = false, has_help = false;
  int active_attr = -1;  // while edited; -1: the window's attribute with its colours swapped
  int idle_attr = -1;    // otherwise; -1: the window's attribute
  int flags = 0;         // FIELD_AUTO_EXIT; other bits are kept and change nothing
  int width = 0;         // columns shown; the text scrolls sideways when the picture is wider
  // A character typed first replaces the text. Cleared by the first key taken in the field;
  // set again when the field is entered going on. Kept from one read of the form to the next.
  bool offered = true;
};

struct Form {
  int window = -1;  // the window current when the first field was added; -1: screen positions
  std::vector<FormField> fields;
  bool insert = false;  // Ins toggles it; kept from one read to the next
};

// Adds a field; returns its index, or -1 without a buffer or a picture.
int form_field(Form& form, int row, int col, char* buffer, const char* picture,
               const char* description, const char* help_topic, int active_attr, int idle_attr,
               int flags);
// Shows the field in fewer columns than its picture is wide; 0 or -1.
int form_field_width(Form& form, int field, int width);

// Draws every field in its idle colours.
void show_form(const Form& form);

// Edits the fields, starting with the first, until the form ends; returns the key that ended
// it, or -1 for a form without fields.
int read_form(Form& form);

// A form of one field, read at once.
int read_field(int row, int col, char* buffer, const char* picture, const char* description,
               const char* help_topic, int active_attr, int idle_attr, int flags, int width = 0);

// The form key traps: while set, Esc becomes the abort key, End the field-exit key, and the
// keys that end a form (End, Enter, Esc and the arrows) are recorded in last_key.
int form_key_trap(int key);
void trap_form_keys();
void release_form_keys();
