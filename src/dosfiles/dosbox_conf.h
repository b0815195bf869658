// The drive map of a DOSBox, DOSBox-X or dosbox-staging configuration file:
// what the MOUNT and IMGMOUNT lines of its [autoexec] section make of the
// letters, so that the files LORD sees under DOSBox can be edited on the host.
//
// Only [autoexec] lines count (every such section, in file order; section
// names without regard to case). Words split as the DOS shell splits them:
// blanks and tabs part them, double quotes group blanks and go, redirections
// (">nul", "> log", "<x") are dropped and a "|" ends the command. Options may
// stand anywhere; -t, -label, -size, -freesize, -usecd, -fs, -ide and -o take
// the next word as their value.
//
// A later line wins for its letter: a mount after an image maps the letter
// again and leaves no note about the image. A note about an image, an overlay
// or an unknown home directory is kept only for letters that end up unmapped
// because of it; notes about lines not understood are always kept. Notes come
// in file order. Nothing here looks at the disk apart from reading the file:
// paths are made absolute and normalised by their text alone.
#ifndef QUOXCFG_DOSFILES_DOSBOX_CONF_H_
#define QUOXCFG_DOSFILES_DOSBOX_CONF_H_

#include <string>
#include <string_view>
#include <vector>

namespace dosfiles {

struct DosboxDrive {
  bool mounted = false;  // DOS reaches host_dir as this letter, and it can be edited here
  std::string host_dir;  // absolute, normalised, no trailing slash except for "/"
};

struct DosboxDrives {
  DosboxDrive drives[26];          // [0] is A:
  std::vector<std::string> notes;  // each one sentence, "<conf_name>:<line>: ...", for stderr
  // Every line of [autoexec] but blank ones and comments, trimmed, in file
  // order: what else DOSBox's shell runs before LORD (its PATH, say).
  std::vector<std::string> autoexec;
};

// Parses the text of a configuration file. conf_name names it in the notes;
// relative mount paths are taken from conf_dir, which must be absolute; "~"
// stands for `home` (empty when unknown: such mounts then get a note).
DosboxDrives ParseDosboxConf(std::string_view text, std::string_view conf_name,
                             const std::string& conf_dir, const std::string& home);

// Reads and parses the file at `path`, which also names it in the notes; its
// directory (from the working directory when `path` is relative) serves for
// relative mount paths and $HOME for "~". False, with *error set to
// "cannot read <path>: <reason>", when the file cannot be read.
bool ReadDosboxConf(const std::string& path, DosboxDrives* drives, std::string* error);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_DOSBOX_CONF_H_
