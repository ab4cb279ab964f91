// After a transfer: when the controller's line has gone away meanwhile (an adapter pulled, the
// other end closed), say so, with the driver's own words.
#pragma once

// True (and a message box shown) when the port can no longer be used.
bool report_lost_line();
