// The announcement of the module in LORD's news and bar (announce.cc).
#ifndef QUOXCFG_INSTALLER_ANNOUNCE_H_
#define QUOXCFG_INSTALLER_ANNOUNCE_H_

namespace installer {

// The news item in LOGNOW.TXT (only when it exists) and the new message in
// Bar.txt (only when it exists). Writes nothing on the screen.
void AnnounceModule();

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_ANNOUNCE_H_
