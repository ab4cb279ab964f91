// Verify: the commands of both sides, their comparison, and the controller's program.
#include "link/verify.h"

#include <algorithm>
#include <cstdio>

#include "editor/edit_buffer.h"
#include "link/advanced_upload_fetch.h"
#include "link/download.h"
#include "link/line_lost.h"
#include "link/upload.h"
#include "services/settings.h"

namespace {

bool line_end(uint8_t b) { return b == '\r' || b == '\n' || b == SOFT_LINE_END; }

// The comparison's path, one step at a time: a command both have, one only ours has, one only
// theirs has.
enum class Step : uint8_t { same, ours, theirs };

// The fewest steps from a to b (Myers' comparison), or false when they differ in more than
// `limit` commands.
bool shortest_steps(const std::vector<const std::string*>& a,
                    const std::vector<const std::string*>& b, long limit,
                    std::vector<Step>* steps) {
  // Diagonal k holds the points where x - y is k, x counting commands taken from a and y those
  // from b. Round d finds, for each k, the furthest x that d steps can reach; the first round to
  // reach the end of both lists gives the fewest steps.
  const long n = long(a.size()), m = long(b.size());
  const long most = std::min(n + m, limit);
  const long offset = most + 1;
  // The indexes run from k = -(most + 1) to most + 1, as round 0 already reads k = 1, even when
  // most is 0. The zero there starts the path at x = 0.
  std::vector<long> v(size_t(2 * most + 3), 0);
  std::vector<std::vector<long>> trace;  // v after each round, k from -d to d
  long found = -1;
  for (long d = 0; d <= most && found < 0; d++) {
    for (long k = -d; k <= d; k += 2) {
      // Coming from k + 1 keeps x and takes a command of theirs; coming from k - 1 adds one to x
      // and takes one of ours. At the edges only one neighbour was reached by the round before;
      // elsewhere the further x wins, and a tie goes to k - 1.
      long x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                   ? v[size_t(offset + k + 1)]
                   : v[size_t(offset + k - 1)] + 1;
      long y = x - k;
      while (x < n && y < m && *a[size_t(x)] == *b[size_t(y)]) x++, y++;
      v[size_t(offset + k)] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
    // Round d keeps 2d + 1 values, so d rounds after the first bring the total to (d + 1) squared:
    // limit bounds the memory as well as the time.
    trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
  }
  if (found < 0) return false;
  // Back from the end: each round took one step off the path, after the commands in common.
  std::vector<Step> back;
  long x = n, y = m;
  for (long d = found; d > 0; d--) {
    const std::vector<long>& prev = trace[size_t(d - 1)];  // k from -(d-1) to d-1
    const auto at = [&](long k) { return prev[size_t(k + d - 1)]; };
    const long k = x - y;
    // This must stay the same choice as in the forward search, ties included, or the way back
    // leaves the path that was found. The values are the same ones: round d writes only every
    // second k, and reads the neighbours that round d - 1 left.
    const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
    const long prev_k = down ? k + 1 : k - 1;
    const long prev_x = at(prev_k), prev_y = prev_x - prev_k;
    while (x > prev_x && y > prev_y) {
      back.push_back(Step::same);
      x--, y--;
    }
    back.push_back(down ? Step::theirs : Step::ours);
    x = prev_x, y = prev_y;
  }
  // Round 0 took no step, so what remains is the commands both lists begin with.
  while (x > 0 && y > 0) {
    back.push_back(Step::same);
    x--, y--;
  }
  steps->assign(back.rbegin(), back.rend());
  return true;
}

}  // namespace

std::vector<ProgramCommand> commands_of(const uint8_t* bytes, size_t n, const long* line_of) {
  std::vector<ProgramCommand> out;
  std::string word;
  long word_line = 0, line = 1;
  bool remark = false;
  for (size_t i = 0; i < n; i++) {
    const uint8_t b = bytes[i];
    if (b == SCREEN_LINE_END) continue;  // a break for the screen: no byte of the program
    const bool end = line_end(b);
    // Each kind of line end is passed on as a CR, so a soft one counts for in_remark() like a
    // typed one.
    remark = in_remark(remark, end ? uint8_t('\r') : b);
    if (remark || end || b == ' ') {
      if (!word.empty()) out.push_back({word_line, word});
      word.clear();
    } else {
      // A word belongs to the line of its first byte: a screen break inside it is skipped, so its
      // later bytes can lie on the editor's next line.
      if (word.empty()) word_line = line_of ? line_of[i] : line;
      word += char(b);
    }
    if (end) line++;
  }
  if (!word.empty()) out.push_back({word_line, word});
  return out;
}

std::vector<ProgramCommand> text_commands(const EditBuffer* eb, LineNumbering numbering) {
  std::vector<uint8_t> work(size_t(eb->length) + 2);
  const size_t n = download_prepare(const_cast<EditBuffer*>(eb), work.data(), work.size());
  // The download's bytes are the text's, less the breaks made for the screen only: each one's
  // line is read off the text itself.
  std::vector<long> line_of(n + 1, 0);
  const bool editor = numbering == LineNumbering::editor;
  long line = 1;
  size_t j = 0;
  for (size_t i = 0; i < eb->length; i++) {
    const uint8_t b = eb->text()[i];
    if (b == SCREEN_LINE_END) {
      if (editor) line++;
      continue;
    }
    if (j < n) line_of[j++] = line;
    // The byte that ends a line is still recorded on that line, so the count moves on only after
    // it. A soft end begins a new line in the editor's numbering alone.
    if (b == HARD_LINE_END || (b == SOFT_LINE_END && editor)) line++;
  }
  // j falls short of n when the text gave fewer bytes than the download. The rest of line_of would
  // then be zeros, so commands_of() counts the line ends itself.
  return commands_of(work.data(), n, j == n ? line_of.data() : nullptr);
}

std::vector<CommandRun> compare_commands(const std::vector<ProgramCommand>& ours,
                                         const std::vector<ProgramCommand>& theirs) {
  size_t head = 0;
  while (head < ours.size() && head < theirs.size() && ours[head].text == theirs[head].text) head++;
  size_t tail = 0;
  // The tail is measured in what the head left, so no command counts in both: for A A against A
  // the head is 1, the tail 0, and our second A remains as the difference.
  while (tail < ours.size() - head && tail < theirs.size() - head &&
         ours[ours.size() - 1 - tail].text == theirs[theirs.size() - 1 - tail].text)
    tail++;
  std::vector<const std::string*> a, b;
  for (size_t i = head; i < ours.size() - tail; i++) a.push_back(&ours[i].text);
  for (size_t i = head; i < theirs.size() - tail; i++) b.push_back(&theirs[i].text);
  std::vector<CommandRun> runs;
  if (a.empty() && b.empty()) return runs;
  std::vector<Step> steps;
  if (!shortest_steps(a, b, MAX_COMPARED_DIFFERENCES, &steps)) {
    // Past the limit there is no path to follow, so everything between head and tail becomes one
    // run.
    runs.push_back({head, a.size(), head, b.size()});
    return runs;
  }
  size_t x = head, y = head;
  for (size_t i = 0; i < steps.size();) {
    if (steps[i] == Step::same) {
      x++, y++, i++;
      continue;
    }
    // Steps with no common command between them make one run: A B C against A X C gives one run at
    // index 1 on both sides, with a count of 1 each.
    CommandRun run{x, 0, y, 0};
    for (; i < steps.size() && steps[i] != Step::same; i++) {
      if (steps[i] == Step::ours)
        run.ours_count++, x++;
      else
        run.theirs_count++, y++;
    }
    runs.push_back(run);
  }
  return runs;
}

namespace {

// The line of our command before a run's commands that only the controller has.
long line_before(const std::vector<ProgramCommand>& ours, size_t at) {
  return at > 0 ? ours[at - 1].line : 0;
}

}  // namespace

std::vector<DifferenceRow> difference_rows(const std::vector<ProgramCommand>& ours,
                                           const std::vector<ProgramCommand>& theirs,
                                           const std::vector<CommandRun>& runs) {
  std::vector<DifferenceRow> rows;
  for (const CommandRun& r : runs) {
    // Commands are paired by their place in the run. With two of ours and three of theirs, two
    // rows show both sides, and the third has an empty left side and the line of our last command
    // in the run.
    const size_t both = std::min(r.ours_count, r.theirs_count);
    for (size_t i = 0; i < std::max(r.ours_count, r.theirs_count); i++) {
      if (i < r.ours_count)
        rows.push_back({ours[r.ours + i].line, ours[r.ours + i].text,
                        i < both ? theirs[r.theirs + i].text : ""});
      else
        rows.push_back({line_before(ours, r.ours + r.ours_count), "", theirs[r.theirs + i].text});
    }
  }
  return rows;
}

std::string unified_command_diff(const std::vector<ProgramCommand>& ours,
                                 const std::vector<ProgramCommand>& theirs,
                                 const std::vector<CommandRun>& runs, const std::string& ours_name,
                                 const std::string& theirs_name) {
  if (runs.empty()) return "";
  std::string out = "--- " + ours_name + "\n+++ " + theirs_name + "\n";
  // The counts are of commands, since each one is printed on a line of its own. Both sides carry
  // our line number, and theirs has none of its own here.
  const auto hunk = [&](long line, size_t o, size_t on, size_t t, size_t tn) {
    char head[96];
    std::snprintf(head, sizeof head, "@@ -%ld,%zu +%ld,%zu @@\n", line, on, line, tn);
    out += head;
    for (size_t i = 0; i < on; i++) out += "-" + ours[o + i].text + "\n";
    for (size_t i = 0; i < tn; i++) out += "+" + theirs[t + i].text + "\n";
  };
  for (const CommandRun& r : runs) {
    // With no command of ours the loop below would not run at all, and the controller's commands
    // would be missing from the text.
    if (r.ours_count == 0) {
      hunk(line_before(ours, r.ours), r.ours, 0, r.theirs, r.theirs_count);
      continue;
    }
    // A hunk for each of our lines in the run; the controller's commands stand in their place
    // in order, the last line taking what is left.
    size_t o = r.ours, t = r.theirs;
    const size_t o_end = r.ours + r.ours_count, t_end = r.theirs + r.theirs_count;
    while (o < o_end) {
      size_t on = 1;
      while (o + on < o_end && ours[o + on].line == ours[o].line) on++;
      const size_t tn = o + on == o_end ? t_end - t : std::min(on, t_end - t);
      hunk(ours[o].line, o, on, t, tn);
      o += on;
      t += tn;
    }
  }
  return out;
}

namespace {

bool advanced_product() {
  return settings.product_flags[PRODUCT_730] == 1 || settings.product_flags[PRODUCT_VT] == 1 ||
         settings.product_flags[PRODUCT_WT] == 1;
}

ControllerFetch fetch_sequences(EditBuffer* eb, ControllerProgress progress, std::string* cut) {
  // One reader serves every call, and the plan points to it, so two fetches must not overlap.
  static DirectoryReader directory;
  send_directory_request();
  bool aborted = false;
  const DirectoryState s = read_directory(directory, &aborted);
  // A lost line is reported ahead of whatever state the reading ended in.
  if (line_lost()) return ControllerFetch::lost;
  if (aborted) return ControllerFetch::stopped;
  if (s == DirectoryState::incorrect) return ControllerFetch::no_directory;
  // Having no sequences is a complete answer, not a missing reply, so the comparison can go ahead.
  if (s == DirectoryState::no_sequences || directory.count == 0) return ControllerFetch::done;
  FetchPlan plan;
  plan.directory = &directory;
  plan.sequence = FETCH_ALL_SEQUENCES;
  plan.as_received = true;
  const FetchResult r = fetch_into(eb, plan, progress);
  if (r.end == FetchEnd::lost) return ControllerFetch::lost;
  if (r.end == FetchEnd::aborted) return ControllerFetch::stopped;
  if (r.end == FetchEnd::full) return ControllerFetch::full;
  if (!r.text_replaced) return ControllerFetch::no_reply;
  if (r.cut_short > 0) {
    *cut = r.first_cut;
    return ControllerFetch::cut_short;
  }
  return ControllerFetch::done;
}

ControllerFetch fetch_listing(EditBuffer* eb, ControllerProgress progress) {
  if (!upload_send_command(upload_command().c_str())) return ControllerFetch::lost;
  // The bytes are taken as received because commands_of() splits at blanks: with underscores
  // turned into blanks, A_B would become the two commands A and B.
  const UploadResult r = upload_receive(eb, progress, true);
  // A result can carry more than one of these flags, so the order decides: a lost line comes
  // before Esc, and Esc before a full text.
  if (r.lost) return ControllerFetch::lost;
  if (r.stopped) return ControllerFetch::stopped;
  if (r.full) return ControllerFetch::full;
  return r.replied ? ControllerFetch::done : ControllerFetch::no_reply;
}

}  // namespace

ControllerProgram fetch_controller_program(ControllerProgress progress) {
  ControllerProgram p;
  const EditBufferPtr eb = make_edit_buffer(editor_capacity);
  if (!eb) {
    // A buffer that could not be made is reported like a text that did not fit, with no commands.
    p.end = ControllerFetch::full;
    return p;
  }
  eb->window_area.width = editor_line_width;
  p.end = advanced_product() ? fetch_sequences(eb.get(), progress, &p.cut)
                             : fetch_listing(eb.get(), progress);
  std::vector<uint8_t> typed(size_t(eb->length) + 1);
  const size_t n = edit_buffer_text_as_typed(eb.get(), typed.data(), typed.size());
  // Whatever arrived is split up, even after a stop or a lost line, so the commands can be a part
  // of the program: p.end has to be looked at before they are compared.
  p.commands = commands_of(typed.data(), n);
  return p;
}
