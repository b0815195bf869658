// The drive map of a DOSBox, DOSBox-X or dosbox-staging configuration file:
// what the MOUNT and IMGMOUNT lines of its [autoexec] section make of the
// letters, so that the files LORD sees under DOSBox can be edited on the
// host. The lines are read as DOSBox 0.74's shell and MOUNT read them.
//
// Only [autoexec] lines count (every such section, in file order; section
// names without regard to case). Words split as the shell splits them: only
// blanks part them (a tab is part of a word), a double quote at the start of
// a word groups it to the next quote, redirections (">nul", "> log", "<x")
// are dropped and a "|" ends the command. "-u LETTER" anywhere unmounts;
// -t, -freesize and -size are taken out with their values wherever they
// stand (the type in lower case: dir, floppy or cdrom); of the words left,
// the first is the letter and the second the path, and any after them are
// ignored, as DOSBox ignores them.
//
// A letter once mounted stays so until "mount -u": DOSBox refuses a second
// mount of it, and so the first one counts. A relative path is left
// unmapped: DOSBox takes it from the directory it is started in. A path that
// is no directory DOSBox does not mount. A note about an image, an overlay,
// a relative path, a missing directory or an unknown home directory is kept
// only for letters that end up unmapped because of it; notes about lines
// not understood or refused are always kept. Notes come in file order.
#ifndef QUOXCFG_DOSFILES_DOSBOX_CONF_H_
#define QUOXCFG_DOSFILES_DOSBOX_CONF_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dosfiles {

struct DosboxDrive {
  bool mounted = false;  // DOS reaches host_dir as this letter, and it can be edited here
  std::string host_dir;  // absolute, normalised, no trailing slash except for "/"
  // When not mounted: the note on why not, which names the line ("" when
  // nothing said so).
  std::string unmapped_note;
};

struct DosboxDrives {
  DosboxDrive drives[26];          // [0] is A:
  std::vector<std::string> notes;  // each one sentence, "<conf_name>:<line>: ...", for stderr
  // Every line of [autoexec] but blank ones and comments, trimmed, in file
  // order: what else DOSBox's shell runs before LORD (its PATH, say).
  std::vector<std::string> autoexec;
};

// Why DOSBox would not mount the absolute host directory `host_dir` ("there
// is no such directory"), or "" when it would.
using MountCheck = std::function<std::string(const std::string& host_dir)>;

// Parses the text of a configuration file. conf_name names it in the notes;
// "~" stands for `home` (empty when unknown: such mounts then get a note);
// `check` looks at each directory mounted. Nothing else looks at the disk.
DosboxDrives ParseDosboxConf(std::string_view text, std::string_view conf_name,
                             const std::string& home, const MountCheck& check);

// Reads and parses the file at `path`, which also names it in the notes,
// with $HOME for "~" and the mounted directories looked at as the drive map
// looks at them (WhyNotADriveRoot). False, with *error set to "cannot read
// <path>: <reason>", when the file cannot be read.
bool ReadDosboxConf(const std::string& path, DosboxDrives* drives, std::string* error);

// The name of the configuration DOSBox 0.74-3 keeps in ~/.dosbox/: each
// DOSBox reads only the one named for its own version.
inline constexpr char kDosboxOwnConfName[] = "dosbox-0.74-3.conf";

// Reads the configuration DOSBox reads when it is started without -conf, as
// DOSBox 0.74-3 picks it: dosbox.conf in the working directory, else
// ~/.dosbox/dosbox-0.74-3.conf ($HOME, else the user's home). The first
// that is there decides. It is taken only when it belongs to root or to
// this user: a file another user put there could send every write of
// root's to another tree. True with *drives and *path (the file read) set;
// false when none is read, with a note for one that is there but passed by.
bool ReadDefaultDosboxConf(DosboxDrives* drives, std::string* path,
                           std::vector<std::string>* notes);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_DOSBOX_CONF_H_
