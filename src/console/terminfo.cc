#include "console/terminfo.h"

#include <term.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "console/terminal_database.h"

namespace console::terminfo {
namespace {

// tigetstr's answers for a capability the type lacks, and for a name that is
// no string capability at all.
bool Present(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

std::string WithoutPadding(const char* sequence) {
  std::string out;
  for (const char* p = sequence; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// Makes the library read the entry of `name` only from a directory this
// user may trust (terminal_database.h). False, with why, when there is none.
bool ReadOnlyTrustedEntries(const char* name, std::string* problem) {
  const char* term = name != nullptr ? name : std::getenv("TERM");
  const std::optional<std::string> dir =
      TrustedDirectoryFor(term != nullptr ? term : "", ThisProcessSearch());
  if (!dir) return true;
  if (dir->empty()) {
    *problem =
        "the terminal type is not in the system's terminal database, the only one read by root "
        "or where another user could put an entry";
    return false;
  }
  setenv("TERMINFO", dir->c_str(), 1);
  unsetenv("TERMINFO_DIRS");
  return true;
}

// A printf-like conversion after a "%": flags, width, precision and the
// letter; true when it takes a string.
bool PrintsAString(std::string_view format, size_t* at) {
  size_t i = *at;
  if (i < format.size() && format[i] == ':') ++i;
  while (i < format.size() && std::strchr("-+# 0123456789.", format[i]) != nullptr) ++i;
  *at = i;
  return i < format.size() && format[i] == 's';
}

}  // namespace

bool TakesNumbersOnly(std::string_view format) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || ++i == format.size()) continue;
    switch (format[i]) {
      case 'l':  // the length of a string parameter
        return false;
      case 'p':
      case 'P':
      case 'g':
        ++i;  // its parameter or variable
        break;
      case '\'':
        i += 2;  // a character constant: %'c'
        break;
      case '{':
        while (i < format.size() && format[i] != '}') ++i;
        break;
      default:
        if (std::strchr("%cdioxX+-*/m&|^=><AO!~?te;", format[i]) == nullptr &&
            PrintsAString(format, &i))
          return false;
        break;
    }
  }
  return true;
}

bool Load(const char* name, int fd, std::string* problem) {
  // The entry loaded before, if any, is not asked again: its strings were
  // copied out.
  TERMINAL* before = cur_term;
  if (!ReadOnlyTrustedEntries(name, problem)) return false;
  int error = 0;
  if (setupterm(name, fd, &error) != 0) {
    *problem = error == 0 ? "the terminal type is not in the terminal database"
                          : "the terminal database cannot be read";
    return false;
  }
  if (before != nullptr && before != cur_term) del_curterm(before);
  return true;
}

std::string String(const char* capability) {
  const char* s = tigetstr(capability);
  return Present(s) ? WithoutPadding(s) : std::string();
}

std::string Format(const char* capability) {
  const char* s = tigetstr(capability);
  return Present(s) ? std::string(s) : std::string();
}

bool Flag(const char* capability) { return tigetflag(capability) > 0; }

int Number(const char* capability) {
  const int n = tigetnum(capability);
  return n >= 0 ? n : -1;
}

std::string Expand(const std::string& format, int p1, int p2, int p3, int p4, int p5, int p6,
                   int p7, int p8, int p9) {
  if (format.empty()) return std::string();
  const char* s = tiparm(format.c_str(), p1, p2, p3, p4, p5, p6, p7, p8, p9);
  return s != nullptr ? WithoutPadding(s) : std::string();
}

}  // namespace console::terminfo
