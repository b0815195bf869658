// The announcement of the module in LORD's news and bar (announce.cc).
#ifndef QUOXCFG_INSTALLER_ANNOUNCE_H_
#define QUOXCFG_INSTALLER_ANNOUNCE_H_

#include "textutil/string255.h"

namespace installer {

// The news item in `host_dir` + LOGNOW.TXT (only when it exists) and the new
// message in its Bar.txt (only when it exists). Writes nothing on the screen.
void AnnounceModule(const textutil::String255& host_dir);

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_ANNOUNCE_H_
