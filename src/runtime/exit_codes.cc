/*
 * Answers from one table, searched by number, what a DOS error is called and whether the run-time
 * error stop can end with it.
 */
#include "runtime/exit_codes.h"

namespace runtime {

namespace {

struct DosErrorRow {
  int dos_error;
  std::string_view words;
  bool stops;  // the run-time error stop can end with it
};

constexpr DosErrorRow kDosErrors[] = {
    {kFileNotFound, "file not found", true},
    {kPathNotFound, "path not found", true},
    {kTooManyOpenFiles, "too many open files", true},
    {kAccessDenied, "access denied", true},
    {kInvalidAccessCode, "invalid file access code", false},
    {kDiskReadError, "disk read error", true},
    {kDiskWriteError, "disk write error", true},
    {kFileNotAssigned, "file not assigned", true},
    {kFileNotOpen, "file not open", true},
    {kFileNotOpenForInput, "file not open for input", true},
    {kFileNotOpenForOutput, "file not open for output", true},
    {kOutOfMemory, "out of memory", true},
};

const DosErrorRow* RowOf(int dos_error) {
  for (const DosErrorRow& row : kDosErrors) {
    if (row.dos_error == dos_error) return &row;
  }
  // Both callers test for this null: an unlisted number is no stop number and gets the general
  // words.
  return nullptr;
}

}  // namespace

bool IsDosError(int code) {
  const DosErrorRow* row = RowOf(code);
  // Having words is not enough: 12 has a row marked false, so this returns false while
  // DosErrorWords still gives "invalid file access code".
  return row != nullptr && row->stops;
}

std::string_view DosErrorWords(int dos_error) {
  const DosErrorRow* row = RowOf(dos_error);
  return row != nullptr ? row->words : "DOS error";
}

}  // namespace runtime
