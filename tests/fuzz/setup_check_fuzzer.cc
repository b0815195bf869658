// Feeds random batch files to the set-up check: every line to the parts
// that read a batch line (the shell's expansion, the command, the label, a
// name made absolute, cut to 8.3 and named as DOSBox names host files), and
// the whole input, cut into a MAINT.BAT, a launcher and a module list, to
// the check of a small LORD tree. What the game's user writes in those files
// reaches every index and length the check takes; the sanitizers stop at
// the first one used unchecked. Each finding must name a line the file has.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "dosfiles/dos_path.h"
#include "setupcheck/batch_line.h"
#include "setupcheck/dosbox_names.h"
#include "setupcheck/setup_check.h"
#include "setupcheck/shell_state.h"

namespace {

using namespace setupcheck;

char g_work_dir[] = "/dev/shm/quox-fuzz-XXXXXX";

// Plain C strings only: this runs at exit, after static objects may be gone.
void RemoveWorkDir() {
  char path[sizeof g_work_dir + 32];
  for (const char* name : {"/LORD/MAINT.BAT", "/LORD/L.BAT", "/LORD/3RDPARTY.DAT", "/LORD/LORD.EXE",
                           "/DOORS/IGM/IGM.EXE", "/DOORS/IGM", "/DOORS", "/LORD"}) {
    std::snprintf(path, sizeof path, "%s%s", g_work_dir, name);
    if (unlink(path) != 0) rmdir(path);
  }
  rmdir(g_work_dir);
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Drive C: is the work directory, with a LORD directory and a module's.
const std::string& WorkDir() {
  static std::string dir = [] {
    if (access("/dev/shm", W_OK) != 0) std::strcpy(g_work_dir, "/tmp/quox-fuzz-XXXXXX");
    if (mkdtemp(g_work_dir) == nullptr) std::abort();
    const std::string root = g_work_dir;
    for (const char* sub : {"/LORD", "/DOORS", "/DOORS/IGM"}) mkdir((root + sub).c_str(), 0755);
    Write(root + "/LORD/LORD.EXE", "MZ");
    Write(root + "/DOORS/IGM/IGM.EXE", "MZ");
    setenv("QUOXCFG_DRIVE_C", g_work_dir, 1);
    dosfiles::InitDriveMap();
    std::atexit(RemoveWorkDir);
    return root;
  }();
  return dir;
}

std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// One line through everything that reads a batch line, from states that
// know more and less.
void ReadLine(std::string_view line, DosboxNamer* namer) {
  ShellState lord = ShellState::In("C:\\LORD");
  lord.SetPath("Z:\\;C:\\BIN");
  for (int argument : {-1, 1, 9}) {
    const std::string expanded = ExpandLine(line, {argument, lord.path()});
    const BatchLine command = ParseBatchLine(expanded);
    for (const std::string& name : {command.word, command.rest, command.condition.left}) {
      lord.AbsoluteOf(name);
      ShellState().AbsoluteOf(name);
      CutToDosName(name);
    }
    Unmarked(expanded);
    HoldsArgument(expanded);
  }
  LabelOf(line);
  namer->Next(line);
  WithCall(line);
}

size_t CountLines(std::string_view text) {
  size_t lines = 1;
  for (char c : text) lines += c == '\n' || c == '\r';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  DosboxNamer namer;
  for (std::string_view line : LinesOf(text)) ReadLine(line, &namer);

  // The input cut at its first two NULs: MAINT.BAT, the launcher, and
  // what follows the module list's first entry.
  const size_t first = std::min(text.find('\0'), text.size());
  const size_t second = std::min(text.find('\0', std::min(first + 1, text.size())), text.size());
  const std::string& root = WorkDir();
  const std::string_view maintenance = text.substr(0, first);
  const std::string_view launcher = text.substr(std::min(first + 1, text.size()), second - first);
  Write(root + "/LORD/MAINT.BAT", maintenance);
  Write(root + "/LORD/L.BAT", launcher);
  Write(
      root + "/LORD/3RDPARTY.DAT",
      "C:\\LORD\\L.BAT *\r\nL.\r\n" + std::string(text.substr(std::min(second + 1, text.size()))));
  const size_t most_lines = CountLines(text) + 2;
  ShellSettings settings{.dosbox_configuration = true, .autoexec = {std::string(launcher)}};
  CheckSetUp("C:\\LORD\\", settings, [most_lines](const Finding& finding) {
    if (finding.line > most_lines || finding.message.empty()) std::abort();
  });
  return 0;
}
