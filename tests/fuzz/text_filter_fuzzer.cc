// Feeds random files to the text-file reader and to the uninstall filter.
// The reader gives back every line whole and in order (lines end at CR LF,
// CR or LF, a Ctrl-Z ends the text); the filter keeps every other line whole
// and in order and leaves out only the module's own: in a module list the
// two lines of each entry of ours, paired as LORD pairs them, in a
// maintenance batch file each call of ours. The result is compared with a
// plain model of those rules, byte for byte.
//
// The filter takes runs of ordinary CR LF lines straight from the reader's
// blocks and any other line alone: the inputs are made to reach both, and
// the places where one block ends and the next begins. The reader's blocks
// are made small, so that small inputs cross many; besides the fuzzer's
// bytes as they are, they can stand after a long line or after ordinary
// lines that end just before the first block does, or be repeated to well
// past it, so that their lines, names and odd line ends meet a block's end
// at every place.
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
#include "installer/uninstall_command.h"
#include "runtime/program_end.h"
#include "text_filter_model.h"

namespace {

using testing_support::ModelFilter;
using testing_support::ModelLines;

// The sizes of the reader's blocks: odd ones, and ones of whole sixteens
// for the searches that take sixteen bytes at a time.
constexpr size_t kBlockSizes[] = {64, 100, 1000, 4096};

// What the first byte's bits 6 and 7 make of the rest.
enum class Layout { kAsIs, kRepeated, kAfterLines, kAfterLongLine };

// The input's first byte: bit 0 is the module list's rule (else MAINT.BAT's), bits 1 and 2 the
// block size, bits 3 to 5 how far before the first block's end the rest begins, bits 6 and 7 the
// layout.
struct Shape {
  explicit Shape(uint8_t first)
      : module_list(first & 1),
        block(kBlockSizes[(first >> 1) & 3]),
        before_end((first >> 3) & 7),
        layout(static_cast<Layout>(first >> 6)) {}
  bool module_list;
  size_t block;
  size_t before_end;
  Layout layout;
};

// Ordinary lines, each ended by CR LF, up to `size` bytes in all.
std::string OrdinaryLines(size_t size) {
  static const std::string kLine = "C:\\LORD\\IGM.BAT * Come and play the `2other game\r\n";
  std::string lines;
  lines.reserve(size);
  while (lines.size() + kLine.size() <= size) lines += kLine;
  lines.append(size - lines.size(), '-');  // a last piece that the data's first line goes on
  return lines;
}

// The file for one input: the bytes after the first, laid out as it says.
std::string FileFor(const uint8_t* bytes, size_t size, const Shape& shape) {
  const std::string data(reinterpret_cast<const char*>(bytes), size);
  const size_t lead = shape.block - shape.before_end;
  std::string content;
  switch (shape.layout) {
    case Layout::kAsIs:
      return data;
    case Layout::kRepeated:
      if (data.empty()) return data;
      while (content.size() < 3 * shape.block || content.size() < 2 * data.size()) content += data;
      return content;
    case Layout::kAfterLines:
      return OrdinaryLines(lead) + data;
    case Layout::kAfterLongLine:
      break;
  }
  return std::string(lead, 'x') + data;
}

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
    setenv("QUOXCFG_DRIVE_C", "/", 1);  // C: is the host root, so C:/dev/shm/... names the work dir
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
  if (dosfiles::Reset(file)) fuzzing::Fail("reader: an I/O error");
  std::string line;
  size_t n = 0;
  for (bool at_end = false; !at_end;) {
    if (dosfiles::ReadLine(file, &line)) fuzzing::Fail("reader: an I/O error");
    if (n >= expected.size() || line != expected[n]) fuzzing::Fail("reader: a line differs");
    ++n;
    if (dosfiles::Eof(file, &at_end)) fuzzing::Fail("reader: an I/O error");
  }
  if (n != expected.size()) fuzzing::Fail("reader: lines missing");
  if (dosfiles::Close(file)) fuzzing::Fail("reader: an I/O error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FuzzTerminal terminal;
  if (size == 0) return 0;
  const std::string& dir = WorkDir();
  console::ConsoleInit(&terminal);
  installer::InstallerState state;

  const Shape shape(data[0]);
  const installer::LordFile file =
      shape.module_list ? installer::LordFile::kModuleList : installer::LordFile::kMaintenance;
  const std::string content = FileFor(data + 1, size - 1, shape);
  dosfiles::SetReadBlockBytesForTesting(shape.block);
  const std::string source = dir + "/3RDPARTY.DAT";
  std::ofstream(source, std::ios::binary | std::ios::trunc) << content;

  const std::string dos_dir = "C:" + dir + "/";
  std::vector<std::string> lines = ModelLines(content);
  CheckReader(dos_dir + "3RDPARTY.DAT", lines);
  bool found = false;
  try {
    found = installer::FilterEntryLines(state, dos_dir + "3RDPARTY.DAT", dos_dir + "3RDPARTY.HOL",
                                        file);
  } catch (const runtime::ProgramEnd&) {
    fuzzing::Fail("filter stopped the program");
  }
  bool model_found = false;
  if (ReadAll(source) != ModelFilter(lines, shape.module_list, &model_found))
    fuzzing::Fail("filter: wrong lines");
  if (found != model_found) fuzzing::Fail("filter: whether one of ours was there is wrong");
  if (EntriesIn(dir) != 1) fuzzing::Fail("filter: a temporary file left behind");
  return 0;
}
