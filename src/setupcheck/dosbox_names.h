// The names DOS sees for the host's files under DOSBox 0.74-3. DOSBox lists
// a host directory in the order the host gives its entries and shows each
// host name that is no DOS name under a made-up short one (ZEMBRE~1, in that
// order, numbered per prefix), and a second name that differs from an
// earlier one only in case the same way; a name DOS types is upper-cased and
// cut to 8.3 before it is looked for among those. Pure text work.
#ifndef QUOXCFG_SETUPCHECK_DOSBOX_NAMES_H_
#define QUOXCFG_SETUPCHECK_DOSBOX_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace setupcheck {

// Each DOS name of a directory and the position of the host name it stands
// for in the listing.
using DosNameIndex = std::unordered_map<std::string, uint32_t>;

// Names one directory's host names, in the host's order, as DOSBox does.
// Names are bytes as the host holds them: DOSBox turns no character set
// into another, and upper-cases a-z only.
class DosboxNamer {
 public:
  // Beyond this many made-up names in one directory their numbering is not
  // followed (each costs a look into a sorted list that grows with them):
  // the host names after that get no DOS name.
  static constexpr size_t kMostMadeUp = 20000;

  // Names the next host name of the listing; "" when it gets none.
  std::string Next(std::string_view host_name);
  // True when some host name got no DOS name (kMostMadeUp).
  bool gave_up() const { return gave_up_; }
  // The names given so far, each with its position; leaves the namer empty.
  DosNameIndex TakeIndex() { return std::move(index_); }

 private:
  struct MadeUp {
    std::string name;  // ZEMBRE~1.EXE
    unsigned number;
  };
  unsigned NumberFor(const std::string& name) const;
  std::string MakeUp(const std::string& name, size_t length, bool has_dot);

  std::vector<MadeUp> made_up_;  // sorted by name, as DOSBox keeps them
  DosNameIndex index_;
  uint32_t position_ = 0;
  bool gave_up_ = false;
};

// The DOS names of a whole listing, in its order ("" for none).
std::vector<std::string> DosboxNamesOf(const std::vector<std::string>& host_names);

// One name typed on a DOS command line or in a path, as DOS looks for it:
// upper-cased and cut to eight characters and an extension of three ("."
// and ".." stay). nullopt when DOS takes it for no name at all: a second
// dot, a blank, a drive colon, a wildcard or a quote in it, or nothing
// before its dot.
std::optional<std::string> CutToDosName(std::string_view typed);

// The files of DOSBox's own drive Z:, its shell and programs, in its order.
const std::vector<std::string>& DriveZNames();

}  // namespace setupcheck

#endif  // QUOXCFG_SETUPCHECK_DOSBOX_NAMES_H_
