// PNG output with libpng; errors come back through a longjmp, as libpng wants.
#include "platform/graphics/png_write.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/graphics/gfx_error.h"
#include "platform/graphics/palette.h"

// Converts the framebuffer to RGB one row at a time and hands each row to libpng. Pixels are read
// at absolute positions, so the viewport plays no part. Once the file is open, a failed write also
// closes and removes it.
int gfx_write_png(const Gfx& g, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    gfx_set_error(path + ": " + std::strerror(errno));
    return -1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Built before setjmp, so a longjmp back does not skip its destructor.
  std::vector<png_byte> row(size_t(g.width) * 3);
  // A null png ends the test before png_jmpbuf uses it; a later libpng error comes back here with
  // a nonzero value.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(path.c_str());
    gfx_set_error(path + ": the picture could not be written");
    return -1;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(g.width), png_uint_32(g.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < g.height; y++) {
    for (int x = 0; x < g.width; x++) {
      Rgb c = palette_rgb(gfx_pixel_at(g, x, y));
      row[size_t(x) * 3] = c.r;
      row[size_t(x) * 3 + 1] = c.g;
      row[size_t(x) * 3 + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may fail only now; fclose stands left of the && so that it runs even after a
  // failed flush.
  bool ok = std::fflush(f) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::remove(path.c_str());
    gfx_set_error(path + ": " + std::strerror(errno));
    return -1;
  }
  return 0;
}
