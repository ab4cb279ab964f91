// The window styles the program's screens open their windows with, by what each shows. Only
// the frame, double-line and cursor bits act here; WS_BASE is carried by every style and has no
// effect of its own, so the values stay those the screens are described with.
#pragma once
#include "platform/textui/window.h"

constexpr int WS_BASE = 0x1004;

constexpr int WS_BOX = WS_BASE | WS_FRAME;                     // a framed box: messages, lists
constexpr int WS_FORM_BOX = WS_BASE | WS_FRAME | WS_CURSOR;    // a framed box with a form
constexpr int WS_SCREEN_BOX = WS_BASE | WS_DOUBLE | WS_FRAME;  // start and end screens, help
constexpr int WS_PANE = WS_BASE | WS_DOUBLE;                   // unframed: background, status
constexpr int WS_STRIP = WS_BASE;                              // unframed: the editor's bar
constexpr int WS_TEXT_PANE = WS_BASE | WS_DOUBLE | WS_CURSOR;  // unframed, cursor: the editor
constexpr int WS_FIELD_STRIP = WS_BASE | WS_CURSOR;            // unframed, cursor: search line
constexpr int WS_MENU = 0x0022;  // the pull-down menus' style; the menu draws the frame itself

static_assert(WS_BOX == 0x1006 && WS_FORM_BOX == 0x100E && WS_SCREEN_BOX == 0x3006);
static_assert(WS_PANE == 0x3004 && WS_STRIP == 0x1004 && WS_TEXT_PANE == 0x300C);
static_assert(WS_FIELD_STRIP == 0x100C);
