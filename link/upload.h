// Upload: a command the user types (or accepts) goes to the controller, and everything it
// sends back until it falls silent replaces the program in the editor.
#pragma once

struct EditBuffer;

void upload(EditBuffer* eb);

// One receive step of the uploads: 27 when Esc was pressed, 0 when nothing arrived within two
// ticks, otherwise the byte (an underscore comes back as a blank; a failed read as 255).
int read_reply_byte();

constexpr int UPLOAD_COMMAND_LENGTH = 40;
