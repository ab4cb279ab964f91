// Drawing. Cells are addressed as one run of rows x W cells, so a line that runs on past its
// row simply continues in the next one and no drawing can pass the last cell.
#include "editor/draw.h"

#include "editor/view.h"
#include "platform/textui/window.h"

namespace {

uint8_t line_end_cell(const EditBuffer* eb, uint8_t b) {
  if (!eb->show_marks) return ' ';
  return b == HARD_LINE_END ? HARD_LINE_END_MARK : SOFT_LINE_END_MARK;
}

int cell_count(const EditBuffer* eb) { return eb->window_area.rows * eb->window_area.width; }

// Draws from p into cell `cell` onwards, until the end-of-text byte or the last cell; with
// one_line, only up to the first line end. Answers the cell after the last one written.
int draw_text(EditBuffer* eb, const uint8_t* p, int cell, bool one_line) {
  Cell* cells = eb->window_area.cells;
  const int width = eb->window_area.width, total = cell_count(eb);
  while (cell < total && *p != END_OF_TEXT) {
    uint8_t b = *p++;
    if (is_line_end(b)) {
      cells[cell++].ch = line_end_cell(eb, b);
      while (cell % width != 0) cells[cell++].ch = ' ';
      if (one_line) break;
    } else {
      cells[cell++].ch = b;
    }
  }
  return cell;
}

void blank_cells(EditBuffer* eb, int from, int to) {
  for (int c = from; c < to; c++) eb->window_area.cells[c].ch = ' ';
}

bool drawable(const EditBuffer* eb) {
  return eb->window_area.cells && eb->window_area.rows > 0 && eb->window_area.width > 0;
}

void show_rows(EditBuffer* eb, int first, int last) { window_show_area(eb->window, first, last); }

void draw_all(EditBuffer* eb) {
  int cell = draw_text(eb, eb->top(), 0, false);
  blank_cells(eb, cell, cell_count(eb));
  show_rows(eb, 0, eb->window_area.rows - 1);
}

}  // namespace

void redraw_window(EditBuffer* eb) {
  keep_cursor_visible(eb);
  if (!drawable(eb)) return;
  draw_all(eb);
}

void redraw_line(EditBuffer* eb) {
  if (!drawable(eb)) return;
  const int row = eb->cursor_row, width = eb->window_area.width;
  if (row < 0 || row >= eb->window_area.rows) return;
  const uint8_t* start = eb->cursor_pos() - eb->cursor_column;
  const uint8_t* p = start;
  while (*p != END_OF_TEXT && !is_line_end(*p)) p++;
  const int cells_needed = int(p - start) + (*p == END_OF_TEXT ? 0 : 1);
  // A line that runs on into the next row, or did so before one byte was deleted from it,
  // moves every row below it.
  if (cells_needed >= width) {
    draw_all(eb);
    return;
  }
  int cell = draw_text(eb, start, row * width, true);
  blank_cells(eb, cell, (row + 1) * width);
  show_rows(eb, row, row);
}

void redraw_below(EditBuffer* eb) {
  if (keep_cursor_visible(eb)) {  // the view moved: the rows above the cursor changed too
    if (drawable(eb)) draw_all(eb);
    return;
  }
  if (!drawable(eb)) return;
  const int row = eb->cursor_row;
  if (row < 0 || row >= eb->window_area.rows) return;
  int cell =
      draw_text(eb, eb->cursor_pos() - eb->cursor_column, row * eb->window_area.width, false);
  blank_cells(eb, cell, cell_count(eb));
  show_rows(eb, row, eb->window_area.rows - 1);
}

void write_char_at(EditBuffer* eb, int row, int col, uint8_t ch) {
  if (!drawable(eb)) return;
  const int width = eb->window_area.width;
  if (row < 0 || row >= eb->window_area.rows || col < 0 || col >= width) return;
  Cell& cell = eb->window_area.cells[row * width + col];
  cell.ch = ch;
  cell.attr = uint8_t(eb->window_area.normal_attr);
  show_rows(eb, row, row);
  set_cursor(row, col + 1);
}

void place_window_cursor(EditBuffer* eb) { set_cursor(eb->cursor_row, eb->cursor_column); }
