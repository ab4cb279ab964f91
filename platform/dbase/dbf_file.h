// dBASE III table files (.DBF): header, field descriptors, records.
//
// Format, as read and written here (integers little-endian):
//
//   0   version: 0x03 (0x83 when the table has a memo file; its memo fields read as text)
//   1-3 date of the last change: year - 1900, month, day
//   4   u32 record count         8  u16 header length      10 u16 record length
//   12  20 reserved bytes (zero)
//   32  one 32-byte descriptor per field: name (11 bytes, NUL-filled), type (C N L D M),
//       4 unused bytes, width, decimals, 14 reserved bytes
//   ... 0x0D ends the descriptors (dBASE III itself adds a 0x00); records start at the
//       header length, never at a computed offset
//   records: a deletion flag (' ' live, '*' deleted) and the fields in descriptor order,
//       no separators; C is left-aligned and blank-padded, N right-aligned, L one of
//       TtYyFfNn?, D is YYYYMMDD
//   0x1A after the last record. Readers rely on the count, never on this byte.
//
// A file whose header does not hold together (wrong version, descriptors running past the
// header, widths that do not add up to the record length) is refused before any record is
// read. Whole records beyond the count are counted in, and the open reports the count it
// repaired: an append cut off by a crash writes its records before the count (other readers
// show them too). A file that holds fewer records than its count was cut short or damaged by
// something else (a copy that stopped, a disk that filled) and is refused, so that nothing is
// written to it until it is repaired. A trailing piece shorter than a record is left out of
// the table, and only a pack, which writes the whole table anew, removes it from the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/unique_fd.h"

constexpr uint8_t DBF_END_OF_FILE = 0x1A;  // after the last record

struct DbfField {
  char name[11];  // upper case, NUL-terminated
  char type;      // 'C', 'N', 'L', 'D', 'M' (or another letter from a foreign file)
  int width;
  int decimals;
  int offset;  // within the record; the deletion flag is byte 0
};

struct DbfFile {
  UniqueFd fd;
  bool read_only = false;
  std::string path;
  uint32_t count = 0;    // records in the table
  uint32_t counted = 0;  // the header's count as read, below count when it was repaired
  uint32_t header_length = 0;
  uint32_t record_length = 0;
  std::vector<DbfField> fields;
  std::vector<uint8_t> header;  // the header bytes as read, kept for packing
};

// A field of a table to create.
struct DbFieldDef {
  const char* name;
  char type;
  int width;
  int decimals;
};

// How a table is opened: for changes (or reading only where the file may not be written),
// for reading only, or for reading only with its damage taken as it is (a check, a repair).
enum class DbfOpen { update, read_only, damaged };

// Opens and checks a table. A file that holds fewer whole records than its header counts is
// refused (DB_ERR_SHORT) except when opened damaged. On failure reports, closes and returns -1.
int dbf_open(DbfFile& f, const std::string& path, DbfOpen how = DbfOpen::update);

// Whether a record holds what its fields allow: a deletion flag of ' ' or '*', no control
// byte in a character field, digits and signs in a number, a logical letter, a date's digits.
// A record that does not was damaged on the disk, or the file is no table at all.
bool dbf_record_sound(const DbfFile& f, const uint8_t* rec);

// Checks header bytes already in memory (the first `size` bytes of a file of file_size
// bytes) and fills in the layout. Returns 0, or the DbError code that refuses the file.
int dbf_parse_header(DbfFile& f, const uint8_t* bytes, size_t size, uint64_t file_size);

// Creates an empty table with these fields (replacing any file of that name) and leaves it
// open. Reports and returns -1 on failure.
int dbf_create(DbfFile& f, const std::string& path, const DbFieldDef* defs, int count);

// The header of f with another record count and today's date, for a packed copy.
std::vector<uint8_t> dbf_header_for(const DbfFile& f, uint32_t count);

void dbf_close(DbfFile& f);

// Reads records first..first+n-1 (1-based) into buf (n * record_length bytes).
int dbf_read(const DbfFile& f, uint32_t first, uint32_t n, uint8_t* buf);

// Writes an existing record back in place and stamps the header's date.
int dbf_write(DbfFile& f, uint32_t recno, const uint8_t* rec);

// What an append changed, so that it can be taken back: the file's size, the bytes it wrote
// over (a trailing piece and the end byte), the count before it.
struct DbfAppendUndo {
  uint64_t size = 0;
  std::vector<uint8_t> tail;
  uint32_t count = 0;
};

// Appends records: writes them and the end byte, flushes them to disk, and only then
// raises the header's count, so that a crash loses at most these records. With sync the
// count is flushed too, before the caller updates the indexes. A failed append takes itself
// back (the file as it was); undo, when given, lets the caller take back one that worked.
int dbf_append(DbfFile& f, const uint8_t* recs, uint32_t n, bool sync,
               DbfAppendUndo* undo = nullptr);

// Puts the file back as it was before the append that filled undo. 0 or -1 (reported).
int dbf_take_back(DbfFile& f, const DbfAppendUndo& undo);

// Writes the count and today's date into the header.
int dbf_write_header_count(DbfFile& f);

// Flushes the file to disk. Reports and returns -1 on failure.
int dbf_sync(DbfFile& f);

// The test hook of db_set_step_hook (db.h), called by the layer after each step of a change.
using DbStepHook = void (*)(const char* step);
void db_set_step_hook(DbStepHook hook);
void db_step(const char* step);

// Fills rec with a blank record: a live flag and every field blank.
void dbf_blank_record(const DbfFile& f, uint8_t* rec);
