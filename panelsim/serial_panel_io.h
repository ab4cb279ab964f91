// The PanelIo of the running program: the controller's bytes from the serial driver, the
// operator's keys from the window, and the program's one wait, which blocks until a byte, a
// key or a window event comes or a tick deadline is due. F12 in the window saves a picture of
// the panel into the current folder and is not passed on.
#pragma once
#include "panelsim/com_port.h"
#include "panelsim/panel_io.h"
#include "platform/graphics/gfx.h"

// What the io works on: the port it reads and sends on, and the panel that F12 saves.
struct SerialPanel {
  ComPort port = ComPort::COM1;
  const Gfx* picture = nullptr;
};

// The io on panel, which must outlive it (its ctx).
PanelIo serial_panel_io(SerialPanel& panel);

// The next free "kt610-NNN.png" in the current folder, written, its name in *name: 0, or -1
// when no name is free or the picture cannot be written.
int save_panel_picture(const Gfx& g, std::string* name);
