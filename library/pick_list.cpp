// The record pick list: filling the rectangle and one step of moving through it.
#include "library/pick_list.h"

#include <string>

#include "platform/dbase/db.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"

namespace {

// The list draws in screen coordinates; the caller's mode comes back while a key is read
// and when the list is done.
class AbsoluteDrawing {
 public:
  AbsoluteDrawing() : was_(absolute_mode()) { set_absolute_mode(true); }
  ~AbsoluteDrawing() { set_absolute_mode(was_); }
  void pause() { set_absolute_mode(was_); }
  void resume() { set_absolute_mode(true); }

 private:
  bool was_;
};

std::string blank_line(int left, int right) { return std::string(right - left + 1, ' '); }

// The field text of the current record, cut to the rectangle.
std::string field_text(const char* field, int left, int right) {
  std::string text = db_field_str(db_field(field));
  // Both edge columns count, so columns 28 to 57 keep 30 characters; a shorter text is left
  // unpadded.
  if (text.size() > static_cast<size_t>(right - left + 1)) text.resize(right - left + 1);
  return text;
}

// A positive count moves the rows up and frees the bottom one for the next record; a negative
// count moves them down and frees the top one.
void scroll_list(int top, int left, int bottom, int right, int lines, int attr) {
  scroll_rect(top, left, bottom, right, lines, attr);
}

// Skips to the record just above row top, then walks backwards, bringing each record in at the
// top. With top 5 and row 8 the first skip is -4; a result of 1 means the list starts sooner, and
// the remembered record becomes current again.
void page_up(const char* field, int row, int top, int left, int bottom, int right, int attr) {
  long remembered = db_recno();
  if (db_skip(top - row - 1) == 1) {
    db_go(remembered);
    return;
  }
  bool at_beginning = false;
  for (int i = 0; i < bottom - top; ++i) {
    scroll_list(top, left, bottom, right, -1, attr);
    print_at(top, left, field_text(field, left, right).c_str(), attr);
    if (db_skip(-1) == 1) {
      at_beginning = true;
      break;
    }
  }
  // After a full page the current record is the one above row top, so row 8 with top 5 needs 4
  // steps down. If the first record ended the loop, it already stands at row top and 3 are enough.
  db_skip(at_beginning ? row - top : row - top + 1);
}

void page_down(const char* field, int row, int top, int left, int bottom, int right, int attr) {
  long remembered = db_recno();
  if (db_skip(bottom - row + 1) == 3) {
    db_go(remembered);
    return;
  }
  for (int i = 0; i < bottom - top; ++i) {
    scroll_list(top, left, bottom, right, 1, attr);
    print_at(bottom, left, field_text(field, left, right).c_str(), attr);
    if (db_skip(1) == 3) break;
  }
  // Running off the end leaves the position one past the last record shown, as a full page does,
  // so one skip serves both: row 8 with bottom 17 goes back 10.
  db_skip(row - bottom - 1);
}

}  // namespace

int pick_list_highlight(int attr) {
  return attr == colour.white * colour.bg ? colour.white : colour.white * colour.bg;
}

void pick_list_fill(const char* field, int top, int left, int bottom, int right, int attr) {
  AbsoluteDrawing drawing;
  const std::string blank = blank_line(left, right);
  db_top();
  // Records enter at the bottom and ride up: with rows 5 to 17, twelve scrolls leave records 2 to
  // 13 on rows 6 to 17.
  for (int i = 0; i < bottom - top; ++i) {
    scroll_list(top, left, bottom, right, 1, attr);
    bool shown = db_skip(1) == 0;
    print_at(bottom, left, shown ? field_text(field, left, right).c_str() : blank.c_str(), attr);
  }
  db_top();
}

void pick_list_step(const char* field, int* row, int top, int left, int bottom, int right,
                    int attr) {
  AbsoluteDrawing drawing;
  const std::string text = db_deleted() ? blank_line(left, right) : field_text(field, left, right);
  print_at(*row, left, text.c_str(), pick_list_highlight(attr));
  drawing.pause();
  last_key = read_key();
  drawing.resume();
  // The highlight must come off before the move, or a scroll would carry it to another row.
  print_at(*row, left, text.c_str(), attr);

  switch (last_key) {
    case KEY_UP:
      if (db_skip(-1) != 0) break;  // 1: already on the first record
      // At the edge the rows scroll instead of the highlight moving; the next call prints the new
      // current record in the freed row.
      if (*row == top)
        scroll_list(top, left, bottom, right, -1, attr);
      else
        --*row;
      break;
    case KEY_DOWN: {
      int r = db_skip(1);
      if (r == 3) {  // was on the last record: back onto it
        db_skip(-1);
        break;
      }
      if (r != 0) break;
      if (*row == bottom)
        scroll_list(top, left, bottom, right, 1, attr);
      else
        ++*row;
      break;
    }
    case KEY_PGUP:
      page_up(field, *row, top, left, bottom, right, attr);
      break;
    case KEY_PGDN:
      page_down(field, *row, top, left, bottom, right, attr);
      break;
    default:
      break;  // the caller looks at last_key
  }
}
