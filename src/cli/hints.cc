/*
 * Recognises directories given in the wrong form and either words the advice or, for the module
 * directory, puts the host path in its place. The functions combine two tests, whether the host
 * has such a directory and how the text reads as a DOS path, with look-ups through the drive map
 * in both directions. That map must therefore be set up before HostPathHint or
 * ModuleDirectoryOnTheHost is called.
 */
#include "cli/hints.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>

#include "dosfiles/dos_path.h"
#include "dosfiles/path_lookup.h"
#include "host/host_calls.h"
#include "installer/directory_text.h"
#include "textutil/cp437.h"

namespace cli {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// C:LORD and DOORS\QUOX pass; doors/quox does not, since a forward slash alone is just as good a
// host path.
bool ReadsAsDosPath(const std::string& text) {
  const bool drive =
      text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
  return drive || text.find('\\') != std::string::npos;
}

// Keeps a lone slash, so the host's root does not become an empty path.
std::string WithoutEndingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The DOS path of a host directory, ending in a backslash; "" when it is on
// no mapped drive.
std::string DosPathOf(const std::string& host_dir) {
  std::string dos = dosfiles::HostToDosPath(WithoutEndingSlashes(host_dir));
  if (dos.empty()) {
    // The path as given comes first; links are resolved only when it lies on no drive, as the
    // directory they lead to may be on one.
    if (const std::string real = host::RealPath(host_dir); !real.empty())
      dos = dosfiles::HostToDosPath(real);
  }
  return dos.empty() ? "" : installer::WithEndingBackslash(dos);
}

}  // namespace

bool NamesHostDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && host::StatPath(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string OptionInValue(const std::string& option, const std::string& value) {
  const size_t other = value.find(" --");
  if (other == std::string::npos) return "";
  return option + ": '" + textutil::VisibleHostText(value) +
         "' holds another option: the shell took the backslashes of a DOS path that was not "
         "quoted; quote it, with every backslash: " +
         option + " '" +
         textutil::VisibleHostText(
             installer::WithEndingBackslash(SingleSeparators(value.substr(0, other)))) +
         "'";
}

std::string SingleSeparators(const std::string& dos_dir) {
  std::string single;
  for (char c : dos_dir) {
    // The first separator of a run stays, even when the run mixes both kinds.
    if (IsSeparator(c) && !single.empty() && IsSeparator(single.back())) continue;
    single += c;
  }
  return single;
}

std::string HostPathHint(const std::string& given) {
  if (given.empty() || given[0] != '/' || !NamesHostDirectory(given)) return "";
  const std::string shown = textutil::VisibleHostText(given);
  const std::string dos = DosPathOf(given);
  if (dos.empty()) {
    return shown +
           " is a host path, and --lord-dir wants the DOS path LORD sees; that "
           "directory is on no drive of the drive map: map its drive with "
           "QUOXCFG_DRIVE_<letter>=<host directory> or a mount line in --dosbox-conf "
           "FILE";
  }
  return shown +
         " is a host path, and --lord-dir wants the DOS path LORD sees: on the drive "
         "map that directory is " +
         textutil::VisibleText(dos) + ", so give --lord-dir '" + textutil::VisibleText(dos) + "'";
}

// True with *dir untouched also covers an empty name and one that is neither a host directory nor
// a DOS path, so true does not promise that the directory exists.
bool ModuleDirectoryOnTheHost(std::string* dir, std::string* problem) {
  if (dir->empty() || NamesHostDirectory(*dir) || !ReadsAsDosPath(*dir)) return true;
  std::string dos;
  if (!textutil::NameFromUtf8(*dir, &dos)) return true;
  dos = installer::WithEndingBackslash(SingleSeparators(dos));
  const dosfiles::PathLookup lookup = dosfiles::LookUpDosPath(dos);
  // The look-up may also find a plain file, hence the second test.
  if (lookup.result == dosfiles::PathLookup::kFound && NamesHostDirectory(lookup.host_path)) {
    *dir = lookup.host_path;
    return true;
  }
  const std::string why = dosfiles::WhyNothingIsThere(lookup);
  *problem = "the module directory " + textutil::VisibleText(dos) +
             " (--module-dir) is no directory on the drive map" + (why.empty() ? "" : ": " + why);
  return false;
}

}  // namespace cli
