// Windows over the cell screen: each remembers the cells it covers, so closing or hiding it
// puts the screen back as it was.
#include "platform/textui/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/textui/display.h"

// Keeps a fixed table of windows that callers name by handle, and draws text, frames and cursor
// for them into the shared cell screen. Printing goes through put_text, which clips and picks each
// cell's place: the screen, a hidden window's saved cells, or a wide window's off-screen area, of
// which window_show_area then copies the visible part. The current window and the absolute flag
// are shared state that decides how print_at, set_cursor and the cell calls read their
// coordinates. Covered cells are a snapshot taken at opening or showing, so overlapping windows
// must be closed or hidden in the reverse of that order.
int textui_error = 0;

namespace {

struct Window {
  bool open = false;
  bool hidden = false;
  // All four bounds are inclusive screen positions, so a window with top equal to bottom is one
  // row high.
  int top = 0, left = 0, bottom = 0, right = 0;  // outer bounds
  int style = 0;
  int attr = 0x07;
  int colour_set = 0;
  std::string title;
  std::vector<Cell> under;    // what the window covers, while shown
  std::vector<Cell> content;  // the window's own cells, while hidden
  std::vector<Cell> area;     // cell area, rows x area_width (wide windows only)
  int area_width = 0;
  int area_offset = 0;
  int cur_row = 0, cur_col = 0;

  bool framed() const { return style & WS_FRAME; }
  // The in_ bounds leave out the frame. A framed window with rows 5 to 9 and columns 10 to 29 has
  // inner rows 6 to 8 and columns 11 to 28, so in_rows is 3 and in_cols is 18.
  int in_top() const { return top + (framed() ? 1 : 0); }
  int in_left() const { return left + (framed() ? 1 : 0); }
  int in_bottom() const { return bottom - (framed() ? 1 : 0); }
  int in_right() const { return right - (framed() ? 1 : 0); }
  int in_rows() const { return in_bottom() - in_top() + 1; }
  int in_cols() const { return in_right() - in_left() + 1; }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// The toolkit's windows, its current window and message window: the one screen's, named by
// handle in every call.
Window windows[MAX_WINDOWS];
// A handle into windows, or -1 when no window is current; window calls then do nothing or fall
// back to the screen.
int current = -1;
bool absolute = false;
bool mono_sets = false;
bool error_beep = true;
// The place is counted inside the message window. With the handle at -1, get returns null and
// show_message prints nothing.
int message_handle = -1, message_row = 0, message_col = 0;

// Attributes of colour sets 0-9, colour and monochrome.
const uint8_t colour_sets[10] = {0x70, 0x1F, 0x30, 0x70, 0x70, 0x17, 0x4F, 0x2F, 0x70, 0x1F};
const uint8_t mono_set_attrs[10] = {0x70, 0x07, 0x07, 0x70, 0x70, 0x07, 0x70, 0x07, 0x70, 0x07};

// A handle is just a slot index. After a close the slot may be used again, so a handle kept past
// close_window can name a different window.
Window* get(int handle) {
  if (handle < 0 || handle >= MAX_WINDOWS || !windows[handle].open) return nullptr;
  return &windows[handle];
}

// Copies row by row, because a window's rows lie together in the vector but are separated on the
// screen by the cells beside the window.
void copy_rect_out(const Window& w, std::vector<Cell>& to) {
  to.resize(size_t(w.width() * w.height()));
  for (int r = 0; r < w.height(); r++)
    std::memcpy(&to[size_t(r * w.width())], &screen_cell(w.top + r, w.left),
                sizeof(Cell) * size_t(w.width()));
}

void copy_rect_in(const Window& w, const std::vector<Cell>& from) {
  // A vector that was never filled, or was cleared, has the wrong size; returning here leaves the
  // screen alone instead of reading past the vector's end.
  if (from.size() != size_t(w.width() * w.height())) return;
  for (int r = 0; r < w.height(); r++)
    std::memcpy(&screen_cell(w.top + r, w.left), &from[size_t(r * w.width())],
                sizeof(Cell) * size_t(w.width()));
}

// Where a cell of the window lives: the screen while shown, its saved content while hidden.
Cell* window_cell(Window& w, int screen_row, int screen_col) {
  if (screen_row < w.top || screen_row > w.bottom || screen_col < w.left || screen_col > w.right)
    return nullptr;
  if (!w.hidden) return &screen_cell(screen_row, screen_col);
  // In a window 20 columns wide with top 5 and left 10, screen cell (6, 13) is saved cell 1 * 20 +
  // 3 = 23.
  size_t i = size_t((screen_row - w.top) * w.width() + (screen_col - w.left));
  return i < w.content.size() ? &w.content[i] : nullptr;
}

// Goes through window_cell for each cell, so the frame lands in the saved content if the window is
// hidden. The title is written last, over the top line.
void draw_frame(Window& w) {
  const bool dbl = w.style & WS_DOUBLE;
  const uint8_t h = dbl ? 0xCD : 0xC4, v = dbl ? 0xBA : 0xB3;
  const uint8_t tl = dbl ? 0xC9 : 0xDA, tr = dbl ? 0xBB : 0xBF;
  const uint8_t bl = dbl ? 0xC8 : 0xC0, br = dbl ? 0xBC : 0xD9;
  auto put = [&](int r, int c, uint8_t ch) {
    if (Cell* cell = window_cell(w, r, c)) *cell = {ch, uint8_t(w.attr)};
  };
  for (int c = w.left + 1; c < w.right; c++) {
    put(w.top, c, h);
    put(w.bottom, c, h);
  }
  for (int r = w.top + 1; r < w.bottom; r++) {
    put(r, w.left, v);
    put(r, w.right, v);
  }
  put(w.top, w.left, tl);
  put(w.top, w.right, tr);
  put(w.bottom, w.left, bl);
  put(w.bottom, w.right, br);
  // At a width of 5 or more, at least three cells remain between the corners, enough for a blank,
  // a letter and a blank.
  if (!w.title.empty() && w.width() > 4) {
    // A title that ends in the frame's own line joins the frame there, without a blank.
    const bool joins = uint8_t(w.title.back()) == h;
    std::string t = " " + w.title + (joins ? "" : " ");
    if (int(t.size()) > w.width() - 2) t.resize(size_t(w.width() - 2));
    // Centres the padded title: "Open" becomes 6 characters, and in a window 20 wide it starts 7
    // columns right of the left edge. The cut above keeps a long title off both corners.
    int c = w.left + (w.width() - int(t.size())) / 2;
    for (size_t i = 0; i < t.size(); i++) put(w.top, c + int(i), uint8_t(t[i]));
  }
}

// A row of a window is contiguous, on the screen and in its saved content alike.
void fill_inner(Window& w, uint8_t ch, int attr) {
  const int cols = w.in_cols();
  if (cols <= 0) return;
  for (int r = w.in_top(); r <= w.in_bottom(); r++)
    if (Cell* row = window_cell(w, r, w.in_left()))
      std::fill(row, row + cols, Cell{ch, uint8_t(attr)});
}

// Keeps the cursor column of a wide window inside the visible part, and the start of the line
// in view whenever the cursor is within the first window width; true when it moved.
bool follow_cursor(Window& w) {
  // With 80 visible columns of 160 and offset 0, a cursor at column 100 gives offset 100 - 80 + 1
  // = 21, which puts it in the last visible column. Moving back to 90 keeps 21; moving to 79
  // returns to 0.
  if (w.area_width == 0) return false;
  int cols = w.in_cols();
  int off = w.area_offset;
  if (w.cur_col < cols)
    off = 0;
  else if (w.cur_col < off)
    off = w.cur_col;
  else if (w.cur_col >= off + cols)
    off = w.cur_col - cols + 1;
  // Stops the view at the end of the area: a cursor at column 170 would ask for offset 91, but 160
  // - 80 limits it to 80.
  off = std::clamp(off, 0, std::max(0, w.area_width - cols));
  if (off == w.area_offset) return false;
  w.area_offset = off;
  return true;
}

// Turns the current window's cursor into a screen position. A wide window's column counts along
// the whole line, so the offset is taken off first. In absolute mode the caller owns the cursor
// and it is not moved.
void place_hardware_cursor() {
  Window* w = get(current);
  if (absolute || !w) return;
  int col = w->cur_col - (w->area_width ? w->area_offset : 0);
  screen_set_cursor(w->in_top() + w->cur_row, w->in_left() + col);
}

// Writes text cells at a position of the current window, or of the screen in absolute mode.
void put_text(Window* w, int row, int col, const char* text, int attr, bool absolute_coords) {
  // Text is clipped, never wrapped: characters left of column 0 are skipped, so a text at column
  // -2 loses its first two, and output stops at the right limit. A negative attr means the
  // window's own, or 0x07 in absolute mode.
  if (!text) return;
  size_t n = std::strlen(text);
  if (absolute_coords) {
    if (row < 0 || row >= SCREEN_ROWS) return;
    for (size_t i = 0; i < n; i++) {
      int c = col + int(i);
      if (c < 0) continue;
      if (c >= SCREEN_COLS) break;
      screen_cell(row, c) = {uint8_t(text[i]), uint8_t(attr < 0 ? 0x07 : attr)};
    }
    return;
  }
  if (!w) return;
  int a = attr < 0 ? w->attr : attr;
  // A wide window takes text into its area first, so characters outside the visible columns are
  // kept and appear when the view moves. Only the changed row is then copied out.
  if (w->area_width) {
    if (row < 0 || row >= w->in_rows()) return;
    for (size_t i = 0; i < n; i++) {
      int c = col + int(i);
      if (c < 0) continue;
      if (c >= w->area_width) break;
      w->area[size_t(row * w->area_width + c)] = {uint8_t(text[i]), uint8_t(a)};
    }
    window_show_area(int(w - windows), row, row);
    return;
  }
  if (row < 0 || row >= w->in_rows()) return;
  for (size_t i = 0; i < n; i++) {
    int c = col + int(i);
    if (c < 0) continue;
    if (c >= w->in_cols()) break;
    if (Cell* cell = window_cell(*w, w->in_top() + row, w->in_left() + c))
      *cell = {uint8_t(text[i]), uint8_t(a)};
  }
}

}  // namespace

// A set number outside 0 to 9 falls back to set 0, which keeps the table index in range.
int colour_set_attr(int colour_set) {
  if (colour_set < 0 || colour_set > 9) colour_set = 0;
  return mono_sets ? mono_set_attrs[colour_set] : colour_sets[colour_set];
}

void textui_use_mono_sets(bool mono) { mono_sets = mono; }
bool textui_mono_sets() { return mono_sets; }

// Returns the new handle, or -1 when the bounds leave the screen, a frame would not fit or no slot
// is free. These checks come before any change, so a refused call leaves the screen and the
// current window as they were.
int open_window(int top, int left, int bottom, int right, const char* title, int style,
                int /*reserved*/, int line_width, int colour_set, int fill) {
  if (top < 0 || left < 0 || bottom >= SCREEN_ROWS || right >= SCREEN_COLS || top > bottom ||
      left > right)
    return -1;
  // A frame needs at least three rows and three columns, so that one inner cell is left.
  if ((style & WS_FRAME) && (bottom - top < 2 || right - left < 2)) return -1;
  int handle = -1;
  for (int i = 0; i < MAX_WINDOWS; i++)
    if (!windows[i].open) {
      handle = i;
      break;
    }
  if (handle < 0) return -1;
  Window& w = windows[handle];
  w = Window{};
  w.open = true;
  w.top = top;
  w.left = left;
  w.bottom = bottom;
  w.right = right;
  w.style = style;
  w.colour_set = colour_set;
  w.attr = colour_set_attr(colour_set);
  w.title = title ? title : "";
  // Must run before the frame and the fill are drawn; otherwise the window would save its own
  // cells and closing it would put them back.
  copy_rect_out(w, w.under);
  if (line_width > 0 && line_width >= w.in_cols()) {  // the editor asks for 80 as well as 160
    w.area_width = line_width;
    w.area.assign(size_t(w.in_rows() * line_width), Cell{uint8_t(fill), uint8_t(w.attr)});
  }
  if (w.framed()) draw_frame(w);
  fill_inner(w, uint8_t(fill), w.attr);
  current = handle;
  place_hardware_cursor();
  return handle;
}

int close_window(int handle) {
  Window* w = get(handle);
  if (!w) return -1;
  // A hidden window has already given its covered cells back; copying them again would overwrite
  // whatever was drawn there since.
  if (!w->hidden) copy_rect_in(*w, w->under);
  *w = Window{};
  if (message_handle == handle) message_handle = -1;
  if (current == handle) {
    current = -1;
    // The next current window is the shown one with the highest handle, which need not be the one
    // used last, since open_window fills the lowest free slot.
    for (int i = MAX_WINDOWS - 1; i >= 0; i--)
      if (windows[i].open && !windows[i].hidden) {
        current = i;
        break;
      }
  }
  return 0;
}

void close_all_windows() {
  // Goes from the highest handle down, which is the reverse of opening order as long as no slot
  // was reused, so overlapping windows uncover each other correctly.
  for (int i = MAX_WINDOWS - 1; i >= 0; i--)
    if (windows[i].open) close_window(i);
}

bool window_is_open(int handle) { return get(handle) != nullptr; }

int current_window() { return current; }

// Redirects later output and moves the cursor, but does not redraw the window or bring it in front
// of others.
int select_window(int handle) {
  if (!get(handle)) return -1;
  current = handle;
  place_hardware_cursor();
  return 0;
}

int hide_window(int handle) {
  Window* w = get(handle);
  if (!w) return -1;
  // Hiding twice must do nothing: a second pass would save the uncovered screen as the window's
  // content.
  if (w->hidden) return 0;
  // The content has to be saved before the covered cells go back over it.
  copy_rect_out(*w, w->content);
  copy_rect_in(*w, w->under);
  w->hidden = true;
  return 0;
}

int show_window(int handle) {
  Window* w = get(handle);
  if (!w) return -1;
  if (!w->hidden) return 0;
  // The screen may have changed while the window was hidden, so the covered cells are saved afresh
  // before the content is drawn.
  copy_rect_out(*w, w->under);
  w->hidden = false;
  copy_rect_in(*w, w->content);
  w->content.clear();
  return 0;
}

int clear_window(int handle) {
  Window* w = get(handle);
  if (!w) return -1;
  fill_inner(*w, ' ', w->attr);
  // The area is cleared along with the visible cells, or the next window_show_area would bring the
  // old text back.
  if (w->area_width) std::fill(w->area.begin(), w->area.end(), Cell{' ', uint8_t(w->attr)});
  w->cur_row = w->cur_col = 0;
  w->area_offset = 0;
  if (handle == current) place_hardware_cursor();
  return 0;
}

int window_bounds(int handle, int* top, int* left, int* bottom, int* right) {
  Window* w = get(handle);
  if (!w) return -1;
  if (top) *top = w->top;
  if (left) *left = w->left;
  if (bottom) *bottom = w->bottom;
  if (right) *right = w->right;
  return 0;
}

int window_inner_rows(int handle) {
  Window* w = get(handle);
  return w ? w->in_rows() : 0;
}

int window_inner_cols(int handle) {
  Window* w = get(handle);
  return w ? w->in_cols() : 0;
}

int window_attr(int handle) {
  Window* w = get(handle);
  return w ? w->attr : 0x07;
}

void print_at(int row, int col, const char* text, int attr) {
  put_text(get(current), row, col, text, attr, absolute);
}

void print_in(int handle, int row, int col, const char* text, int attr) {
  put_text(get(handle), row, col, text, attr, false);
}

// Pads the text with blanks to the end of the line, so a shorter text wipes what a longer one
// left. In a wide window the padding runs to the end of the area's line; a null text blanks the
// line from col on.
void print_line_in(int handle, int row, int col, const char* text, int attr) {
  Window* w = get(handle);
  if (!w) return;
  int width = (w->area_width ? w->area_width : w->in_cols()) - col;
  if (width <= 0) return;
  std::string line(size_t(width), ' ');
  if (text) {
    size_t n = std::min(std::strlen(text), size_t(width));
    line.replace(0, n, text, n);
  }
  put_text(w, row, col, line.c_str(), attr, false);
}

// Only the # signs of the picture count, as the field width; other characters in it are not
// printed. With "####", 42 is shown right-aligned after two blanks and 12345 as ">999". A picture
// without # prints nothing.
void print_number(int row, int col, int64_t value, const char* picture) {
  int width = 0;
  for (const char* p = picture; p && *p; p++)
    if (*p == '#') width++;
  if (width <= 0) return;
  // Room for the longest 64-bit value, 20 characters with its sign, and the ending zero.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  std::string s = digits;
  // A number wider than its picture (today's free disk space) must neither be cut, which
  // would show a wrong number, nor run over the text beside it: it is shown as more than the
  // largest number the picture holds.
  if (int(s.size()) > width) s = width > 1 ? ">" + std::string(size_t(width) - 1, '9') : ">";
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), ' ');
  print_at(row, col, s.c_str(), -1);
}

// The position is stored as given, without clamping. In absolute mode it goes straight to the
// screen and the window's own cursor stays unchanged.
void set_cursor(int row, int col) {
  if (absolute) {
    screen_set_cursor(row, col);
    return;
  }
  Window* w = get(current);
  if (!w) return;
  w->cur_row = row;
  w->cur_col = col;
  // The offset is shared by the whole window, so when it moves every inner row has to be copied
  // again.
  if (follow_cursor(*w)) window_show_area(current, 0, w->in_rows() - 1);
  place_hardware_cursor();
}

void get_cursor(int* row, int* col) {
  Window* w = get(current);
  if (absolute || !w) {
    screen_cursor(row, col);
    return;
  }
  // Window positions come back as set_cursor stored them; in a wide window the column counts along
  // the full line, not from the visible edge.
  if (row) *row = w->cur_row;
  if (col) *col = w->cur_col;
}

void set_absolute_mode(bool on) {
  absolute = on;
  // Leaving absolute mode puts the cursor back at the current window's own position.
  if (!on) place_hardware_cursor();
}

bool absolute_mode() { return absolute; }

namespace {
// The cell at a place counted in the current window (or on the screen in absolute mode), or
// null outside; `past_edge` says the place lies right of or below the window's inside.
Cell* addressed_cell(int row, int col, bool* past_edge) {
  Window* w = get(current);
  *past_edge = false;
  if (absolute || !w)
    return row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS ? &screen_cell(row, col)
                                                                          : nullptr;
  // The place is counted from the inside but checked against the outer bounds, so row -1 or column
  // -1 of a framed window reaches its frame.
  const int r = w->in_top() + row, c = w->in_left() + col;
  *past_edge = c > w->in_right() || r > w->in_bottom();
  return window_cell(*w, r, c);
}
}  // namespace

void read_cells(int row, int col, Cell* out, int count) {
  bool past_edge;
  for (int i = 0; i < count; i++) {
    Cell* cell = addressed_cell(row, col + i, &past_edge);
    // Places outside read as blanks, so all count cells of out are filled.
    out[i] = cell ? *cell : Cell{' ', 0x07};
  }
}

void write_cells(int row, int col, const Cell* cells, int count) {
  bool past_edge;
  for (int i = 0; i < count; i++) {
    Cell* cell = addressed_cell(row, col + i, &past_edge);
    // Writing ends at the inner edge, which keeps the right and bottom frame whole; read_cells
    // ignores past_edge and can read those frame cells.
    if (past_edge) break;
    if (cell) *cell = cells[i];
  }
}

void put_char(int row, int col, uint8_t ch, int attr) {
  Window* w = get(current);
  int a = attr >= 0 ? attr : (w && !absolute ? w->attr : 0x07);
  Cell cell{ch, uint8_t(a)};
  write_cells(row, col, &cell, 1);
}

// Works in screen coordinates, whatever the current window is. Positive lines move the text up,
// negative ones down, and the rows set free are blanked with attr. Zero, or a count of at least
// the height, blanks the whole rectangle.
void scroll_rect(int top, int left, int bottom, int right, int lines, int attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, SCREEN_ROWS - 1);
  right = std::min(right, SCREEN_COLS - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1, width = right - left + 1;
  Cell blank{' ', uint8_t(attr)};
  if (lines == 0 || lines >= height || -lines >= height) {
    for (int r = top; r <= bottom; r++)
      for (int c = left; c <= right; c++) screen_cell(r, c) = blank;
    return;
  }
  if (lines > 0) {
    for (int r = top; r <= bottom - lines; r++)
      std::memmove(&screen_cell(r, left), &screen_cell(r + lines, left),
                   sizeof(Cell) * size_t(width));
    for (int r = bottom - lines + 1; r <= bottom; r++)
      for (int c = left; c <= right; c++) screen_cell(r, c) = blank;
  } else {
    int n = -lines;
    // Moving down needs the opposite order, from the bottom up, for the same reason.
    for (int r = bottom; r >= top + n; r--)
      std::memmove(&screen_cell(r, left), &screen_cell(r - n, left), sizeof(Cell) * size_t(width));
    for (int r = top; r < top + n; r++)
      for (int c = left; c <= right; c++) screen_cell(r, c) = blank;
  }
}

// Gives direct access to the cells, laid out row after row at window_area_width cells each.
// Changes made here show only after window_show_area, and the pointer must not be used once the
// window is closed.
Cell* window_area(int handle) {
  Window* w = get(handle);
  return w && w->area_width ? w->area.data() : nullptr;
}

int window_area_width(int handle) {
  Window* w = get(handle);
  return w ? w->area_width : 0;
}

int window_area_offset(int handle) {
  Window* w = get(handle);
  return w ? w->area_offset : 0;
}

// Copies the part of the area that starts at area_offset into the inner rows first_row to
// last_row, limited to those that exist. For a hidden window the cells go to its saved content, so
// they appear when it is shown again.
void window_show_area(int handle, int first_row, int last_row) {
  Window* w = get(handle);
  if (!w || !w->area_width) return;
  first_row = std::max(first_row, 0);
  last_row = std::min(last_row, w->in_rows() - 1);
  int cols = w->in_cols();
  if (cols <= 0) return;
  for (int r = first_row; r <= last_row; r++) {
    Cell* dst = window_cell(*w, w->in_top() + r, w->in_left());
    if (!dst) continue;
    const Cell* src = &w->area[size_t(r * w->area_width)];
    for (int c = 0; c < cols; c++) {
      int ac = c + w->area_offset;
      dst[c] = ac < w->area_width ? src[ac] : Cell{' ', uint8_t(w->attr)};
    }
  }
}

void set_message_window(int handle, int row, int col) {
  message_handle = handle;
  message_row = row;
  message_col = col;
}

int message_window() { return message_handle; }

void show_message(const char* text) {
  print_line_in(message_handle, message_row, message_col, text);
}

void set_error_beep(bool on) { error_beep = on; }

void textui_beep() { display_beep(); }

// Closing the windows writes their covered cells back, so the screen is blanked after that, not
// before. The choice of monochrome sets and the error beep setting are kept.
void textui_start() {
  close_all_windows();
  for (int i = 0; i < SCREEN_CELLS; i++) video_memory()[i] = {' ', 0x07};
  current = -1;
  absolute = false;
  message_handle = -1;
  textui_error = 0;
  screen_set_cursor(0, 0);
}

// The windows are closed while the display is still open, and the display is closed last.
void textui_end() {
  close_all_windows();
  display_close();
}
