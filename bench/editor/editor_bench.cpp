// What editing a full text costs. The text is 64512 bytes of 80-column lines (79 characters and
// a line end) in the largest buffer, so every insertion at its start moves the whole text once.
//   type_at_start: one character typed at the start of the text (re-wrap check, the move of
//     the text, the redraw of one row); `vs_memmove` is its time over one 64 KB memmove.
//   rewrap_all: every line of the text re-wrapped (all of them fit: the scan alone), and a text
//     of 150-character lines that all need breaking.
//   redraw_window: the 21 x 80 window drawn from the text.
//   paste_60k: a bracketed paste of a 60 KB program into an empty text (one insertion, the
//     re-wrap of what was pasted, one redraw).
//   replace_all: Alt-F answered A over the full text: every "word" (12,800 of them) made
//     "w0rd" in the 80-column lines, and in one paragraph of soft-wrapped lines (no hard line
//     end: every re-wrap runs to the paragraph's end).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/cursor.h"
#include "editor/draw.h"
#include "editor/edit_buffer.h"
#include "editor/editor_window.h"
#include "editor/paste.h"
#include "editor/replace.h"
#include "editor/search.h"
#include "editor/typing.h"
#include "editor/wrap.h"
#include "platform/textui/display.h"
#include "platform/textui/keyboard.h"
#include "platform/textui/keys.h"
#include "platform/textui/window.h"

namespace {

// Room for one typed character and nothing more: length capacity - 3.
constexpr int TEXT_LENGTH = MAX_EDIT_CAPACITY - 3;

std::string lines_of(int width, int length) {
  std::string line;
  while (int(line.size()) < width) line += "word ";
  line.resize(size_t(width));
  line.back() = 'x';
  std::string text;
  while (int(text.size()) < length) text += line + "\n";
  text.resize(size_t(length));
  return text;
}

EditorPtr editor_with(const std::string& text) {
  display_set_backend(nullptr);
  textui_start();
  EditorPtr eb = make_editor(3, 0, 23, 79, MAX_EDIT_CAPACITY, nullptr, 9, 80);
  if (!eb) return nullptr;
  std::memcpy(eb->text(), text.data(), text.size());
  eb->length = uint16_t(text.size());
  *eb->end() = END_OF_TEXT;
  eb->insert_mode = 1;
  text_top(eb.get());
  return eb;
}

double seconds_per_memmove_64k() {
  std::vector<uint8_t> area(65536 + 16);
  const int reps = 2000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < reps; i++) {
    std::memmove(area.data() + 1, area.data(), 65536);
    benchmark::DoNotOptimize(area.data());
    benchmark::ClobberMemory();
  }
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / reps;
}

void BM_memmove_64k(benchmark::State& state) {
  std::vector<uint8_t> area(65536 + 16);
  for (auto _ : state) {
    std::memmove(area.data() + 1, area.data(), 65536);
    benchmark::DoNotOptimize(area.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_memmove_64k);

void BM_type_at_start(benchmark::State& state) {
  const EditorPtr editor = editor_with(lines_of(79, TEXT_LENGTH));
  if (!editor) {
    state.SkipWithError("no editor");
    return;
  }
  EditBuffer* eb = editor.get();
  const double memmove_time = seconds_per_memmove_64k();
  // The first character re-wraps the full first line; from then on the line has room and every
  // character is the plain insertion measured here.
  eb->key = 'a';
  editor_type_key(eb);
  text_top(eb);
  delete_char(eb);
  double typed = 0;
  for (auto _ : state) {
    eb->key = 'a';
    auto start = std::chrono::steady_clock::now();
    editor_type_key(eb);
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    typed += d.count();
    state.SetIterationTime(d.count());
    // Back to the same text, untimed: the character out again.
    text_top(eb);
    delete_char(eb);
  }
  state.counters["vs_memmove"] = typed / double(state.iterations()) / memmove_time;
}
BENCHMARK(BM_type_at_start)->UseManualTime();

void BM_rewrap_all_lines_that_fit(benchmark::State& state) {
  const EditorPtr editor = editor_with(lines_of(79, TEXT_LENGTH));
  if (!editor) {
    state.SkipWithError("no editor");
    return;
  }
  EditBuffer* eb = editor.get();
  for (auto _ : state) rewrap_all(eb);
  state.SetBytesProcessed(int64_t(state.iterations()) * eb->length);
}
BENCHMARK(BM_rewrap_all_lines_that_fit);

void BM_rewrap_all_lines_of_150(benchmark::State& state) {
  const std::string text = lines_of(150, 60000);
  const EditorPtr editor = editor_with(text);
  if (!editor) {
    state.SkipWithError("no editor");
    return;
  }
  EditBuffer* eb = editor.get();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(eb->text(), text.data(), text.size());
    eb->length = uint16_t(text.size());
    *eb->end() = END_OF_TEXT;
    text_top(eb);
    state.ResumeTiming();
    rewrap_all(eb);
  }
}
BENCHMARK(BM_rewrap_all_lines_of_150);

void BM_redraw_window(benchmark::State& state) {
  const EditorPtr editor = editor_with(lines_of(79, TEXT_LENGTH));
  if (!editor) {
    state.SkipWithError("no editor");
    return;
  }
  EditBuffer* eb = editor.get();
  place_cursor_at(eb, TEXT_LENGTH / 2, TEXT_LENGTH / 2);  // the middle of the text
  for (auto _ : state) {
    redraw_window(eb);
    benchmark::DoNotOptimize(eb->window_area.cells);
  }
}
BENCHMARK(BM_redraw_window);

void BM_paste_60k(benchmark::State& state) {
  std::string program;
  while (program.size() < 60000) program += "1A10 1V5 1D20000 1G 1T.5 ;one step of the program\r\n";
  program.resize(60000);
  const EditorPtr editor = editor_with("");
  if (!editor) {
    state.SkipWithError("no editor");
    return;
  }
  EditBuffer* eb = editor.get();
  for (auto _ : state) {
    state.PauseTiming();
    edit_buffer_clear(eb);
    state.ResumeTiming();
    paste_text(eb, reinterpret_cast<const uint8_t*>(program.data()), program.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(program.size()));
}
BENCHMARK(BM_paste_60k);

void replace_all(benchmark::State& state, const std::string& text) {
  const EditorPtr editor = editor_with(text);
  if (!editor) {
    state.SkipWithError("no editor");
    return;
  }
  EditBuffer* eb = editor.get();
  keyboard_reset();
  int replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(eb->text(), text.data(), text.size());
    eb->length = uint16_t(text.size());
    *eb->end() = END_OF_TEXT;
    text_top(eb);
    reset_search_text();
    reset_replacement();
    keyboard_type_text("word\rw0rd\r");
    keyboard_type('a');
    state.ResumeTiming();
    replaced = replace_text(eb);
  }
  state.counters["replaced"] = replaced;
}

void BM_replace_all(benchmark::State& state) { replace_all(state, lines_of(79, TEXT_LENGTH)); }
BENCHMARK(BM_replace_all)->Unit(benchmark::kMillisecond);

void BM_replace_all_one_paragraph(benchmark::State& state) {
  std::string text = lines_of(79, TEXT_LENGTH);
  for (char& c : text)
    if (c == '\n') c = ' ';
  replace_all(state, text);
}
BENCHMARK(BM_replace_all_one_paragraph)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
