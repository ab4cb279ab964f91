// fontgen: turns font files into compiled-in C++ tables at build time.
//   fontgen OUT.cpp PSF_FILE LEGEND.jhf DISPLAY.jhf
// The PSF file (version 1 or 2, gzip-compressed or not) gives the 8 x 8 bitmap font; its
// Unicode table, when present, picks the glyph of each ASCII character. A Hershey .jhf file
// holds one glyph per record: a 5-digit number, a 3-digit vertex count, then pairs of
// letters, each coordinate its distance from 'R'; the first pair is the left and right edge
// and " R" lifts the pen. Records may be wrapped over several lines. The glyphs stand in
// ASCII order from the blank.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int FIRST = 32, COUNT = 95;

bool read_gz(const char* path, std::vector<uint8_t>* out) {
  gzFile f = gzopen(path, "rb");
  if (!f) return false;
  uint8_t buf[65536];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) out->insert(out->end(), buf, buf + n);
  gzclose(f);
  return n == 0;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Reads the next UTF-8 code point at data[*i]; -1 on a bad sequence.
long utf8(const std::vector<uint8_t>& d, size_t* i) {
  uint8_t b = d[(*i)++];
  int more = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (more < 0) return -1;
  long cp = more == 0 ? b : b & (0x3F >> more);
  for (int k = 0; k < more; k++) {
    if (*i >= d.size()) return -1;
    cp = cp << 6 | (d[(*i)++] & 0x3F);
  }
  return cp;
}

bool bitmap_font(const char* path, uint8_t rows[COUNT][8], std::string* err) {
  std::vector<uint8_t> d;
  if (!read_gz(path, &d)) return *err = std::string("cannot read ") + path, false;
  size_t glyphs = 0, height = 0, bytes_per = 0, offset = 0;
  bool unicode = false;
  std::vector<long> glyph_of(128, -1);
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    glyphs = (d[2] & 1) ? 512 : 256;
    unicode = d[2] & 2;
    height = bytes_per = d[3];
    offset = 4;
    if (height != 8) return *err = "the PSF font is not 8 pixels high", false;
    if (d.size() < offset + glyphs * bytes_per) return *err = "the PSF font is cut short", false;
    if (unicode) {
      size_t i = offset + glyphs * bytes_per;
      for (size_t gi = 0; gi < glyphs && i + 1 < d.size(); gi++) {
        for (;;) {  // 16-bit entries, 0xFFFE starts sequences, 0xFFFF ends the glyph
          if (i + 1 >= d.size()) break;
          unsigned u = d[i] | d[i + 1] << 8;
          i += 2;
          if (u == 0xFFFF) break;
          if (u < 128 && glyph_of[u] < 0) glyph_of[u] = long(gi);
        }
      }
    }
  } else if (d.size() >= 32 && le32(d.data()) == 0x864AB572u) {
    offset = le32(&d[8]);
    unicode = le32(&d[12]) & 1;
    glyphs = le32(&d[16]);
    bytes_per = le32(&d[20]);
    height = le32(&d[24]);
    if (height != 8 || le32(&d[28]) != 8) return *err = "the PSF font is not 8 x 8", false;
    if (d.size() < offset + glyphs * bytes_per) return *err = "the PSF font is cut short", false;
    if (unicode) {
      size_t i = offset + glyphs * bytes_per;
      for (size_t gi = 0; gi < glyphs && i < d.size(); gi++) {
        while (i < d.size() && d[i] != 0xFF) {
          if (d[i] == 0xFE) {  // sequences follow: skip to the glyph's end
            while (i < d.size() && d[i] != 0xFF) i++;
            break;
          }
          long cp = utf8(d, &i);
          if (cp >= 0 && cp < 128 && glyph_of[size_t(cp)] < 0) glyph_of[size_t(cp)] = long(gi);
        }
        i++;
      }
    }
  } else {
    return *err = std::string(path) + " is no PSF font", false;
  }
  for (int c = 0; c < COUNT; c++) {
    long gi = unicode ? glyph_of[size_t(FIRST + c)] : FIRST + c;
    if (gi < 0) gi = unicode && glyph_of['?'] >= 0 ? glyph_of['?'] : '?';
    for (int r = 0; r < 8; r++) rows[c][r] = d[offset + size_t(gi) * bytes_per + size_t(r)];
  }
  return true;
}

struct Glyph {
  int left = 0, right = 0;
  std::vector<int> pts;  // x, y pairs; -128 -128 for a pen-up
};

bool stroke_font(const char* path, std::vector<Glyph>* out, std::string* err) {
  std::ifstream in(path);
  if (!in) return *err = std::string("cannot read ") + path, false;
  std::string all, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    all += line;
  }
  size_t i = 0;
  while (out->size() < size_t(COUNT)) {
    if (i + 8 > all.size()) return *err = std::string(path) + ": fewer than 95 glyphs", false;
    int n = std::atoi(all.substr(i + 5, 3).c_str());
    i += 8;
    if (n < 1 || i + size_t(2 * n) > all.size())
      return *err = std::string(path) + ": bad glyph record", false;
    Glyph gl;
    gl.left = all[i] - 'R';
    gl.right = all[i + 1] - 'R';
    for (int k = 1; k < n; k++) {
      char a = all[i + size_t(2 * k)], b = all[i + size_t(2 * k) + 1];
      if (a == ' ' && b == 'R') {
        gl.pts.push_back(-128);
        gl.pts.push_back(-128);
      } else {
        gl.pts.push_back(a - 'R');
        gl.pts.push_back(b - 'R');
      }
    }
    i += size_t(2 * n);
    out->push_back(gl);
  }
  return true;
}

void emit_stroke(std::ostream& o, const char* name, const std::vector<Glyph>& gl) {
  int top = 127, foot = -127;  // of "P"
  const Glyph& p = gl['P' - FIRST];
  for (size_t k = 0; k + 1 < p.pts.size(); k += 2) {
    if (p.pts[k] == -128) continue;
    top = std::min(top, p.pts[k + 1]);
    foot = std::max(foot, p.pts[k + 1]);
  }
  o << "static const int8_t " << name << "_points[] = {";
  size_t at = 0;
  std::vector<size_t> first;
  for (const Glyph& g : gl) {
    first.push_back(at / 2);
    for (int v : g.pts) {
      if (at % 24 == 0) o << "\n ";
      o << ' ' << v << ',';
      at++;
    }
  }
  o << "\n 0};\n";
  o << "static const StrokeGlyph " << name << "_glyphs[" << COUNT << "] = {\n";
  for (size_t c = 0; c < gl.size(); c++)
    o << "  {" << gl[c].left << ", " << gl[c].right << ", " << first[c] << ", "
      << gl[c].pts.size() / 2 << "},\n";
  o << "};\n";
  o << "const StrokeFont font_" << name << " = {" << name << "_glyphs, " << name << "_points, "
    << top << ", " << foot << "};\n\n";
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: fontgen OUT.cpp PSF_FILE LEGEND.jhf DISPLAY.jhf\n");
    return 2;
  }
  std::string err;
  uint8_t rows[COUNT][8];
  std::vector<Glyph> legend, display;
  if (!bitmap_font(argv[2], rows, &err) || !stroke_font(argv[3], &legend, &err) ||
      !stroke_font(argv[4], &display, &err)) {
    std::fprintf(stderr, "fontgen: %s\n", err.c_str());
    return 1;
  }
  std::ostringstream o;
  o << "// Generated by fontgen from " << argv[2] << ", " << argv[3] << " and " << argv[4]
    << ". Do not edit.\n#include \"platform/graphics/fonts.h\"\n\n";
  o << "const uint8_t font_bitmap_8x8[" << COUNT << "][8] = {\n";
  for (int c = 0; c < COUNT; c++) {
    o << "  {";
    for (int r = 0; r < 8; r++) o << int(rows[c][r]) << (r < 7 ? ", " : "");
    o << "},\n";
  }
  o << "};\n\n";
  emit_stroke(o, "legend", legend);
  emit_stroke(o, "display", display);
  std::ofstream out(argv[1]);
  out << o.str();
  if (!out) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
