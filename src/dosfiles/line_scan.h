// The text-file layer's line scanner: where the next line ends, and how far
// a run of plain CR LF lines goes, many bytes a step (a large module list is
// filtered line by line).
#ifndef QUOXCFG_DOSFILES_LINE_SCAN_H_
#define QUOXCFG_DOSFILES_LINE_SCAN_H_

namespace dosfiles {

// The end-of-text mark.
inline constexpr char kCtrlZ = 0x1A;

// The first CR, LF or Ctrl-Z in [p, end), or end.
const char* FindLineStop(const char* p, const char* end);

// The end of the run of whole lines at `begin` that each end in CR LF, with
// no other CR or LF and no Ctrl-Z among them, up to the last such line end
// before `end`; `begin` when there is no such line.
const char* PlainLinesEnd(const char* begin, const char* end);

}  // namespace dosfiles

#endif  // QUOXCFG_DOSFILES_LINE_SCAN_H_
