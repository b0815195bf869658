// What a DOS name leads to as DOSBox shows the host's files: each host
// directory listed in the host's order and its names given as DOSBox gives
// them (dosbox_names.h), a name typed cut to 8.3, DOSBox's own drive Z:.
// Every directory is reached beneath the one above it (dosfiles'
// descriptors, links followed only under the link rule) and listed once
// while it stays among the last ones used; nothing is changed.
#ifndef QUOXCFG_SETUPCHECK_NAME_LOOKUP_H_
#define QUOXCFG_SETUPCHECK_NAME_LOOKUP_H_

#include <sys/types.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/host_dir.h"
#include "runtime/failure.h"
#include "setupcheck/dosbox_names.h"

namespace setupcheck {

struct Looked {
  enum What {
    kFile,
    kDirectory,
    kOther,    // something that is no file or directory: `why` says what
    kNothing,  // `why` says why
    kUnseen,   // a link the check does not follow (not the link rule's): `why`
  };
  What what = kNothing;
  // The absolute name: as DOS reaches it when found ("C:\DOORS\ZEMBRE~1"),
  // else as it was given.
  std::string dos_name;
  std::string host_path;    // where it leads (UTF-8); "" when nowhere, and on Z:
  std::string why;          // visible text
  bool long_name = false;   // kNothing: a name on the way is a long host name
  bool on_drive_z = false;  // DOSBox's own drive
  host::HostPlace place;    // kFile, kDirectory: what was found, links followed

  // Where it leads on the host (UTF-8), as messages show it; "" when
  // nowhere, and on Z:.
  std::string Host() const;
};

class DosView {
 public:
  // How many directories stay held (open, with their listing) at once, and
  // how many entries of each are kept as they were looked at.
  static constexpr size_t kHeldDirectories = 256;
  static constexpr size_t kLookedEntries = 16;

  // What an absolute DOS name ("C:\LORD\QUOX.BAT", "C:\") leads to. Without
  // `explain`, a name that is not there gets no why nor host path, for a
  // caller that only asks whether it is there.
  Looked Look(std::string_view absolute, bool explain = true);
  // The first file of `absolute` with each of `extensions`, looked for in
  // one directory walked to once; what the first is not, when none is.
  Looked LookFirst(std::string_view absolute, const std::vector<const char*>& extensions);
  // Opens a file that Look found, read-only: the very file Look saw.
  static runtime::Failure Open(const Looked& file, int* fd);

 private:
  struct Directory {
    bool usable = false;
    bool unseen = false;  // a link on the way the check does not follow
    bool drive_z = false;
    bool names_given_up = false;  // more made-up names than DosboxNamer follows
    std::string why;              // when not usable
    host::HostDir dir;
    std::vector<std::string> host_names;  // in the host's order
    DosNameIndex dos_names;               // DOSBox's names, to positions
    // Upper-cased host names that DOS knows by another name, with that name.
    std::unordered_map<std::string, std::string> long_names;
    // The last entries looked at: a program many batch files start is
    // looked at once.
    mutable std::unordered_map<uint32_t, Looked> looked;
  };
  using DirectoryPtr = std::shared_ptr<const Directory>;
  using Held = std::list<std::pair<std::string, DirectoryPtr>>;

  DirectoryPtr Cached(const std::string& key);
  DirectoryPtr Keep(const std::string& key, Directory directory);
  DirectoryPtr Root(char letter);
  DirectoryPtr Child(const std::string& key, const Directory& parent, uint32_t position);
  static Directory Listed(host::HostDir dir);
  static std::optional<uint32_t> PositionOf(const Directory& dir, std::string_view typed,
                                            const std::string& cut);
  struct Step {
    DirectoryPtr dir, parent;
    uint32_t position = 0;  // of dir in parent
    std::string dos_name;
  };
  bool WalkTo(std::string_view absolute, size_t end, bool explain, Step* step, Looked* stopped);
  Looked LookIn(const Step& step, std::string_view name, std::string_view absolute, bool explain);
  Looked LookFirstIn(const Step& step, std::string_view absolute, size_t last,
                     const std::vector<const char*>& extensions);
  static Looked Missing(const Directory& dir, std::string_view typed, bool last, bool takes,
                        std::string_view absolute, size_t start);
  static bool FollowLink(host::HostPlace* place, Looked* looked);
  static Looked Found(const Directory& dir, uint32_t position);
  Looked Last(const DirectoryPtr& dir, uint32_t position, std::string dos_name);
  static Looked AtDirectory(const Directory& dir, std::string dos_name, const std::string& host);

  Held held_;  // the most recently used first
  std::unordered_map<std::string, Held::iterator> by_key_;
  std::unordered_map<std::string, Looked> searched_;  // LookFirst's, by name and extensions
};

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_NAME_LOOKUP_H_
