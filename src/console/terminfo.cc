#include "console/terminfo.h"

#include <term.h>

#include <cstring>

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

}  // namespace

bool Load(const char* name, int fd, std::string* problem) {
  // The entry loaded before, if any, is not asked again: its strings were
  // copied out.
  TERMINAL* before = cur_term;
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
