// Feeds random files to the text-file reader and to the uninstall filter.
// The reader gives back every line whole and in order (lines end at CR LF,
// CR or LF, a Ctrl-Z ends the text); the filter keeps every other line whole
// and in order and leaves out only the lines that name the module and, with
// drop following, the line after each run of them. The result is compared
// with a plain model of those rules, byte for byte.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "dosfiles/dos_path.h"
#include "dosfiles/text_file.h"
#include "fuzz_terminal.h"
#include "installer/installer.h"
#include "runtime/pending_error.h"
#include "runtime/program_end.h"
#include "text_filter_model.h"

namespace {

using fuzzing::ModelFilter;
using fuzzing::ModelLines;
using fuzzing::ModelNamesModule;

// The reader takes files in blocks of this size (text_file.cc): line ends and
// a Ctrl-Z that fall across a block boundary are worth trying.
constexpr size_t kBlock = dosfiles::kReadBlockBytes;

char g_work_dir[] = "/dev/shm/quox-fuzz-XXXXXX";

// Plain C strings only: this runs at exit, after static objects may be gone.
void RemoveWorkDir() {
  char path[sizeof g_work_dir + 16];
  for (const char* name : {"/3RDPARTY.DAT", "/3RDPARTY.HOL"}) {
    std::snprintf(path, sizeof path, "%s%s", g_work_dir, name);
    unlink(path);
  }
  rmdir(g_work_dir);
}

const std::string& WorkDir() {
  static std::string dir = [] {
    // Memory-backed when possible: the filter flushes to disk on every run.
    if (access("/dev/shm", W_OK) != 0) std::strcpy(g_work_dir, "/tmp/quox-fuzz-XXXXXX");
    if (mkdtemp(g_work_dir) == nullptr) std::abort();
    unsetenv("QUOXCFG_DRIVE_C");  // C: is the host root, so C:/dev/shm/... names the work dir
    dosfiles::InitDriveMap();
    std::atexit(RemoveWorkDir);
    return std::string(g_work_dir);
  }();
  return dir;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int EntriesIn(const std::string& dir) {
  int count = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
  closedir(d);
  return count;
}

void CheckReader(const std::string& dos_name, const std::vector<std::string>& expected) {
  dosfiles::TextFileRecord file;
  dosfiles::Assign(file, dos_name);
  dosfiles::Reset(file);
  std::string line;
  size_t n = 0;
  do {
    dosfiles::ReadLine(file, &line);
    if (n >= expected.size() || line != expected[n]) fuzzing::Fail("reader: a line differs");
    ++n;
  } while (!dosfiles::Eof(file));
  if (n != expected.size()) fuzzing::Fail("reader: lines missing");
  dosfiles::Close(file);
  if (runtime::PendingIoError() != 0) fuzzing::Fail("reader: an I/O error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FuzzTerminal terminal;
  if (size == 0) return 0;
  const std::string& dir = WorkDir();
  console::ConsoleInit(&terminal);
  installer::ResetInstallerState();

  // The first byte: bit 0 is drop following; bits 6 and 7 both set put the rest just before
  // the end of the reader's first block, so that line ends and Ctrl-Z fall
  // across it.
  const bool drop_following = data[0] & 1;
  std::string content;
  if ((data[0] & 0xC0) == 0xC0) content.assign(kBlock - (data[0] & 0x3F), 'x');
  content.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string source = dir + "/3RDPARTY.DAT";
  std::ofstream(source, std::ios::binary | std::ios::trunc) << content;

  const std::string dos_dir = "C:" + dir + "/";
  std::vector<std::string> lines = ModelLines(content);
  CheckReader(dos_dir + "3RDPARTY.DAT", lines);
  try {
    installer::FilterEntryLines(dos_dir + "3RDPARTY.DAT", dos_dir + "3RDPARTY.HOL", drop_following);
  } catch (const runtime::ProgramEnd&) {
    fuzzing::Fail("filter stopped the program");
  }
  if (ReadAll(source) != ModelFilter(lines, drop_following)) fuzzing::Fail("filter: wrong lines");
  bool found = false;
  for (const std::string& line : lines) found |= ModelNamesModule(line);
  if (installer::Installer().entry_found != found) fuzzing::Fail("filter: EntryFound wrong");
  if (EntriesIn(dir) != 1) fuzzing::Fail("filter: a temporary file left behind");
  return 0;
}
