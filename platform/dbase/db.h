// The table layer: dBASE III tables with NDX indexes, under the operations the program uses.
//
// There is a current table; every operation below works on it. Each open table has a
// selected index that decides the order of positioning (record order when it has none),
// and filters that hide records: a record is visible when no filter, called with that
// record current, returns a value above 0. Records are numbered from 1; record number 0
// means "no record", the position past the last record.
//
// Failures report one "Error Number: " line (db_report.h) and return -1 unless stated.
// Running out of memory ends the program.
//
// Changes are made so that a crash loses as little as it can: an append writes the
// record before the header's count; db_pack writes the packed table and its indexes to new
// files and renames them over the old ones, removing the old indexes first, so that at
// every moment the table is the old one or the new one, and an index is either right or
// missing (a missing index is rebuilt when the table is next opened with its index).
#pragma once

#include "platform/dbase/db_report.h"
#include "platform/dbase/dbf_file.h"

constexpr int DB_MAX_TABLES = 16;
constexpr int DB_MAX_INDEXES = 10;  // per table
constexpr int DB_MAX_FILTERS = 8;   // per table

// A filter: called with the candidate record current; above 0 hides it.
using DbFilter = int (*)();

// Closes everything; called once at start-up.
void db_init();

// Opens a table (".DBF" added when the name has no extension) and makes it current.
// Returns its table number (0 or more) or -1. The position is the first record. A damaged
// table is refused: one cut short (fewer whole records than its header counts) or one with a
// record that does not match its fields.
int db_open(const char* name);

// As db_open, for reading only: nothing is ever written to the table or its indexes (changes
// fail; an index created is built in memory only, and an index found is only read).
int db_open_read_only(const char* name);

// The damage db_open refuses, as a check or a repair sees it.
struct DbDamage {
  uint32_t counted = 0;           // the records the header counts
  uint32_t held = 0;              // the whole records the file holds
  std::vector<uint32_t> unsound;  // records that do not match the fields
};

// As db_open_read_only, but a damaged table is opened as it is and its damage described: the
// table is the whole records held, the unsound ones among them.
int db_open_damaged(const char* name, DbDamage* damage);

// Writes the current table's sound records, in record order and as they are (deleted ones
// with their mark), to a new table at path with the same fields, replacing a file there whole.
// Returns the number of records written, or -1.
long db_salvage(const char* path);

// Creates an empty table with these fields, replacing a file of that name, and opens it as
// db_open does. Returns the table number or -1.
int db_create(const char* name, const DbFieldDef* fields, int count);

// Makes an open table current. Returns 0 or -1.
int db_select(int table);

// Opens an index of the current table (".NDX" by default) and selects it. The index must
// be keyed on one character field of the table. Returns 0 or -1.
int db_index_open(const char* name);

// Builds a new index of the current table over all records on a key expression that names
// one character field, and selects it. With safety 0 a file of that name is replaced; with
// safety not 0 an existing file is an error. Returns 0 or -1.
int db_index_create(const char* name, const char* expression, int unique, int safety);

// 1 when the current table has a selected index (db_seek can be used), else 0.
int db_index_selected();

// Adds a filter to the current table. Returns 0 or -1.
int db_set_filter(DbFilter filter);

// First visible record in the selected order: 0, 3 when there is none, or -1.
int db_top();

// Moves by count visible records. 0 moved; 1 ran into the beginning and stays on the first
// visible record; 3 ran past the end and stays past the last record; -1 on error.
int db_skip(long count);

// Goes to a record, visible or not; 0 goes past the last record. Returns 0 or -1.
int db_go(long recno);

// The current record number, 0 when there is none.
long db_recno();

// The number of records in the current table, deleted ones included; 0 when none is open.
long db_count();

// 1 when the current record carries the deletion mark, otherwise 0.
int db_deleted();

// Marks a record deleted (it stays in the indexes) and makes it current. Returns 0; 1
// when recno is 0 (no record: nothing to delete); -1 on error.
int db_delete(long recno);

// Takes the deletion mark off a record and makes it current. 0, or -1 on error.
int db_recall(long recno);

// Appends one record holding texts[i] in fields[i] (the others blank), written whole before
// the count that makes it part of the table, so that a crash never leaves a record with only
// some of its fields. Indexes follow; the record becomes current. 0 or -1.
int db_append(const int* fields, const char* const* texts, int n);

// Appends count records at once, record r holding texts[r * n + i] in fields[i]: all of them
// written before the count that makes them part of the table, and each index then brought in
// line and written once for the lot, not once a record. A failure takes the whole batch back.
// The last becomes current. 0 or -1.
int db_append_many(const int* fields, int n, const char* const* texts, long count);

// Searches the selected index for text over the key's length (a longer text is cut; a
// shorter one matches as a prefix), passing over filtered records. 0: found, current.
// 2: not found, on the next visible record. 3: not found, past the end. -1: error.
int db_seek(const char* text);

// Finds the first visible record, in record order, whose field holds text (blank-padded to
// the width), ASCII letters compared in upper case: names another tool stored in lower case
// are found as the screen shows them. 0 found (current), 3 none (past the end), -1 error.
int db_find_folded(int field, const char* text);

// Calls each(recno, deleted, text, ctx) for every record in record order, deleted ones too
// and whatever the filters say, with the field's text (full width, NUL-terminated). The
// records are read in chunks, so that a pass over a large table costs a few reads rather than
// one per record. Leaves the position as it was. 0, or -1 on error.
using DbScanFn = void (*)(long recno, bool deleted, const char* text, void* ctx);
int db_scan(int field, DbScanFn each, void* ctx);

// A reference to the field (names compared in upper case on up to 10 characters), or -1.
int db_field(const char* name);

// The number of fields of the current table (0 when none is open), and the name of one
// ("" for a bad reference).
int db_field_count();
const char* db_field_name(int field);

// The field's text in the current record, the full width with its blanks (blank past the
// end). Valid until the next call. "" for a bad reference.
const char* db_field_str(int field);

// Logical fields: 1 for T, t, Y, y or 1, else 0. Numeric and character fields: 1 when the
// value is not zero. Other types and bad references: -1.
int db_field_true(int field);

// Puts text into a field of record recno; recno below 1 or beyond the last appends a new
// blank record. Character, logical and date fields get the text left-aligned, blank-padded
// and cut at the width; numeric fields get it right-aligned (a value that does not fit is
// refused). Indexes follow. The written record becomes current. Returns 0 or -1.
int db_replace(int field, long recno, const char* text);

// Closes the current table and its indexes; no table is current afterwards.
void db_close();

// Closes every open table.
void db_close_all();

// Removes the records marked deleted, keeping the order of the others, and rebuilds the
// table's open indexes, in memory that does not grow with the table (the index keys are
// sorted in runs on temporary files). The position is the first visible record. Returns 0
// or -1.
int db_pack();

// Called now and then by a long operation (db_pack) with the work done so far of the whole;
// the program shows a progress box with it. nullptr: none.
using DbProgress = void (*)(long done, long total);
void db_set_progress(DbProgress progress);

// Test hook: called after each step of a change to the disk: "record" (the record
// is on the disk), "count" (the header counts it), "index" (the indexes hold it); "mark" after a
// deletion mark is set or taken off. Declared in
// dbf_file.h: db_set_step_hook.

// Test hook: the index entries a pack sorts in memory before it spills them to a temporary
// file (0: the default, about a million).
void db_set_pack_run_entries(size_t entries);
