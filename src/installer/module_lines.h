// Which lines of LORD's files are the module's: one rule for every command
// that looks for them (the install, the uninstall, the status). Another
// module's lines stay whatever they mention: in 3RDPARTY.DAT our entry is
// known by the launcher its first line names, in MAINT.BAT our call by its
// command. The name is searched for many bytes a step, as a module list may
// be large.
#ifndef QUOXCFG_INSTALLER_MODULE_LINES_H_
#define QUOXCFG_INSTALLER_MODULE_LINES_H_

#include <cstddef>
#include <string_view>

namespace installer {

// The two files of LORD's that hold lines of the module.
enum class LordFile { kModuleList, kMaintenance };

// What a line is to the module.
enum class OurLine {
  kNone,      // not ours: another module's line, a comment, any other text
  kLauncher,  // 3RDPARTY.DAT: the first line of our entry, the launcher LORD runs
  kText,      // 3RDPARTY.DAT: the line after it, our entry's text
  kCall,      // MAINT.BAT: a line whose command is our launcher
};

// Our lines in one file, its lines taken in order from the first (one
// finder for each reading of a file). In 3RDPARTY.DAT the lines pair as LORD
// pairs them: a line that begins with ";" where an entry would begin is a
// comment, any other line there begins an entry, and the line after it is
// that entry's text, whatever it holds. An entry is ours when the first word
// of its first line is QUOX.BAT, with or without drive and path, in any
// case. In MAINT.BAT a line is ours when its command, after blanks, "@" and
// CALL, is QUOX.BAT or QUOX, with or without drive and path.
class OurLines {
 public:
  explicit OurLines(LordFile file) : file_(file) {}

  // What the next line (without its line end) is.
  OurLine Next(std::string_view line);

  // Where the first name stands in `text`, which begins a line, that may
  // make its line ours (QUOX.BAT in 3RDPARTY.DAT, QUOX in MAINT.BAT where a
  // command may end in it, in any case), or npos: a line without one is
  // never ours, unless it is the text of our entry.
  size_t FindCandidate(std::string_view text) const;
  // True when the next line is the text of an entry of ours.
  bool TextPending() const { return in_entry_ && ours_; }
  // Takes whole lines, each ended by LF, as Next would take them one by
  // one, where none of them holds a candidate and no text of ours is
  // pending: only how they pair matters, and it is read many bytes a step.
  void PassOver(std::string_view lines);

 private:
  LordFile file_;
  bool in_entry_ = false;  // the next line is an entry's text
  bool ours_ = false;      // and that entry is ours
};

// Where "QUOX.BAT" first stands in `text`, in any case, or npos.
size_t FindModuleName(std::string_view text);
// True when the line contains "QUOX.BAT" in any case.
bool NamesModule(std::string_view line);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_MODULE_LINES_H_
