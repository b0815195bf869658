// Gathers what curses writes during one update of the screen, so that the
// whole update can reach the terminal in one write(2). Curses writes every
// time it moves the cursor until it is sent away with endwin once, and
// whenever its buffer or a cursor change asks for it; so it is given a
// descriptor of its own, a duplicate of standard output, which points at a
// memory file while an update is gathered and at the terminal otherwise.
// Curses sets the terminal's modes through the same descriptor: those calls
// must come outside a gathering.
#ifndef QUOXCFG_CONSOLE_OUTPUT_CAPTURE_H_
#define QUOXCFG_CONSOLE_OUTPUT_CAPTURE_H_

#include <string>

namespace console {

class OutputCapture {
 public:
  OutputCapture() = default;
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Makes the descriptor for curses (a duplicate of `terminal_fd`) and the
  // memory file. Returns the descriptor, or -1; without a memory file it is
  // still the terminal's, and nothing is ever gathered.
  int Open(int terminal_fd);
  // The descriptor for curses points at the memory file (when there is one).
  void Begin();
  // What curses has written since Begin or the last Take, which it forgets.
  void TakeInto(std::string* out);
  // Takes the rest, and points the descriptor at the terminal again.
  void EndInto(std::string* out);
  // Closes the memory file; the descriptor for curses is closed with its
  // stream.
  void Close();

 private:
  int terminal_fd_ = -1;
  int curses_fd_ = -1;
  int memory_fd_ = -1;
  bool gathering_ = false;
};

}  // namespace console

#endif  // QUOXCFG_CONSOLE_OUTPUT_CAPTURE_H_
