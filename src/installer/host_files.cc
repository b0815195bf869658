#include "installer/host_files.h"

#include "colourtext/colour_writer.h"
#include "console/runtime.h"
#include "dosfiles/clock.h"
#include "dosfiles/dos_error.h"
#include "input/line_editor.h"
#include "textutil/text_helpers.h"

namespace installer::internal {

bool OpenUnlessMissing(dosfiles::TextFileRecord& file, std::string_view name) {
  dosfiles::Assign(file, name);
  console::CheckIo();
  dosfiles::Reset(file);
  if (console::PendingIoError() == dosfiles::kFileNotFound) {
    console::TakeIoError();
    return false;
  }
  console::CheckIo();
  return true;
}

textutil::String255 EditDirectory(const textutil::String255& start) {
  return textutil::TrimSpaces(textutil::UpperText(input::EditLine(0, 0, 60, 1, 15, start)));
}

void Pause() { dosfiles::PauseHundredths(10); }

void WriteWithPacedDots(textutil::String255 text) {
  colourtext::WriteColour(text);
  Pause();
  colourtext::WriteColour(".");
  Pause();
  colourtext::WriteColour(".");
}

}  // namespace installer::internal
