/*
 * Runs DOSBox configuration text through the parser and compares the complete drive map, flattened
 * to one string, and the exact list of notes. Most behaviour sits in one table whose cases need no
 * files, since mount paths are worked out from their text alone. The remaining tests cover an
 * unknown home directory, reading a real file by a relative path, and a file that does not exist.
 */
#include "dosfiles/dosbox_conf.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace dosfiles {
namespace {

using testing_support::MakeDirs;
using testing_support::ScopedTempDir;
using testing_support::ScopedWorkingDirectory;
using testing_support::WriteFileBytes;

// The mapped letters as "C=/srv/lord D=/cd", for comparing a whole map at once.
std::string MapText(const DosboxDrives& drives) {
  std::string text;
  // Letters come out in alphabetical order, whatever the order of the mount lines, so expected
  // maps must be written that way.
  for (int i = 0; i < 26; ++i) {
    const DosboxDrive& drive = drives.drives[i];
    if (!drive.mounted) {
      // An unmapped letter must also have lost its old directory, as after "mount -u". EXPECT_EQ
      // is used because a fatal ASSERT_EQ cannot return from a function with a result.
      EXPECT_EQ(drive.host_dir, "") << static_cast<char>('A' + i) << ": has a directory unmapped";
      continue;
    }
    if (!text.empty()) text += ' ';
    text += std::string(1, static_cast<char>('A' + i)) + "=" + drive.host_dir;
  }
  return text;
}

// The fixed name and directory show up in the expected values: "dosbox.conf" starts each note, and
// "mount c lord" becomes /etc/dosbox/lord.
DosboxDrives Parse(std::string_view text, const std::string& home = "/home/sysop") {
  return ParseDosboxConf(text, "dosbox.conf", "/etc/dosbox", home);
}

// The notes are compared whole, so their number, order and wording all count.
struct ConfCase {
  const char* what;
  const char* text;
  const char* map;
  std::vector<std::string> notes;
};

// Line numbers in notes count from 1 at the first line of the text, section header included.
// Climbing stops at the root: ../../.. from /etc/dosbox removes two names, then has nothing left
// to remove, and gives "/". A note on an image lasts only while it explains the letter's state:
// "imgmount -u f" drops the one for F:, and mounting /e drops the one for E:. The open quote in
// "cd \"lord" is not reported, because words are split only after the command is known to be a
// mount. A line not understood leaves its letter alone, so C: stays /c.
const ConfCase kCases[] = {
    {"plain mount", "[autoexec]\nmount c /srv/lord\n", "C=/srv/lord", {}},
    {"quotes group blanks, also in the middle of a word",
     "[autoexec]\n"
     "mount c \"/srv/my games\"\n"
     "mount d \"/srv/my games\"/lord\n"
     "mount e /srv/\"a  b\"/c\n",
     "C=/srv/my games D=/srv/my games/lord E=/srv/a  b/c",
     {}},
    {"home directory",
     "[autoexec]\nmount c ~\nmount d ~/dos/lord/\nmount e ~dos\n",
     "C=/home/sysop D=/home/sysop/dos/lord E=/etc/dosbox/~dos",
     {}},
    {"relative and untidy paths",
     "[autoexec]\n"
     "mount c lord\n"
     "mount d ./a/../b//c/.\n"
     "mount e ../../..\n"
     "mount f /srv/lord///\n"
     "mount g /\n",
     "C=/etc/dosbox/lord D=/etc/dosbox/b/c E=/ F=/srv/lord G=/",
     {}},
    {"options anywhere, with and without values",
     "[autoexec]\n"
     "mount -t cdrom d /cd\n"
     "mount e /cd2 -T CDROM\n"
     "mount c -label LORD /srv/lord -freesize 100\n"
     "mount a -t floppy -ro /floppy\n"
     "mount f -t cdrom -ioctl -usecd 0 /cd3\n"
     "mount g /g -t dir\n",
     "A=/floppy C=/srv/lord D=/cd E=/cd2 F=/cd3 G=/g",
     {}},
    {"spellings of the command and the letter",
     "[autoexec]\n"
     "@mount c /c\n"
     "MOUNT D /d\n"
     "Z:\\MOUNT.COM e /e\n"
     "mount.com f /f\n"
     "\t mount\tg:\t/g \n"
     "@ mount H: /h\n",
     "C=/c D=/d E=/e F=/f G=/g H=/h",
     {}},
    {"unmount, and later lines win",
     "[autoexec]\n"
     "mount c /one\n"
     "mount d /d\n"
     "mount e /e\n"
     "mount -u d\n"
     "mount c /two\n"
     "mount e: -u\n"
     "mount -U e:\n"
     "mount e /e2\n",
     "C=/two E=/e2",
     {}},
    {"disk images leave notes only for letters they end up holding",
     "[autoexec]\n"
     "imgmount d /games/lord.iso -t iso\n"
     "mount c /c\n"
     "imgmount c c.img -t hdd -fs fat -size 512,63,16,142\n"
     "imgmount e e.img\n"
     "mount e /e\n"
     "imgmount f f.img\n"
     "imgmount -u f\n"
     "imgmount 2 boot.img -fs none\n"
     "imgmount g\n",
     "E=/e",
     {"dosbox.conf:2: drive D: is a disk image (imgmount); its files cannot be edited from here",
      "dosbox.conf:4: drive C: is a disk image (imgmount); its files cannot be edited from here"}},
    {"overlay",
     "[autoexec]\nmount c /c\nmount -t overlay c /overlay\n",
     "",
     {"dosbox.conf:3: drive C: has an overlay (mount -t overlay); edits from here would not be "
      "what DOS sees"}},
    {"only [autoexec] counts, every one of them",
     "mount a /before\n"
     "[sdl]\n"
     "mount b /sdl\n"
     "[ AutoExec ]\n"
     "mount c /c\n"
     "[cpu]\n"
     "mount d /cpu\n"
     "[AUTOEXEC]\n"
     "mount e /e\n",
     "C=/c E=/e",
     {}},
    {"CR LF, a byte order mark and no final line end",
     "\xEF\xBB\xBF[autoexec]\r\nmount c /c\r\nimgmount d d.iso\r\nmount e \"/e f\"",
     "C=/c E=/e f",
     {"dosbox.conf:3: drive D: is a disk image (imgmount); its files cannot be edited from here"}},
    {"comments and other commands",
     "[autoexec]\n"
     "# mount a /a\n"
     "  #mount b /b\n"
     "rem mount c /c\n"
     "echo mount d /d\n"
     "mounted e /e\n"
     "c:\n"
     "cd \"lord\n"
     "lord.exe\n"
     "mount\n"
     "mount f\n"
     "\n",
     "",
     {}},
    {"redirections and pipes",
     "[autoexec]\n"
     "mount c /c > nul\n"
     "mount d /d>>log\n"
     "mount e /e | more\n"
     "mount f \"/f>g\"\n",
     "C=/c D=/d E=/e F=/f>g",
     {}},
    {"lines not understood",
     "[autoexec]\n"
     "mount c /c\n"
     "mount 1 /x\n"
     "mount cc /x\n"
     "  mount c:\\ /x  \n"
     "mount c \"/x\n"
     "mount c /x /y\n"
     "mount c /x -t\n"
     "mount c /x -t iso\n"
     "mount -u\n"
     "mount c \"\"\n"
     "mount d /d >\n"
     "imgmount 9 x.img\n",
     "C=/c",
     {"dosbox.conf:3: not understood: mount 1 /x", "dosbox.conf:4: not understood: mount cc /x",
      "dosbox.conf:5: not understood: mount c:\\ /x", "dosbox.conf:6: not understood: mount c \"/x",
      "dosbox.conf:7: not understood: mount c /x /y",
      "dosbox.conf:8: not understood: mount c /x -t",
      "dosbox.conf:9: not understood: mount c /x -t iso",
      "dosbox.conf:10: not understood: mount -u", "dosbox.conf:11: not understood: mount c \"\"",
      "dosbox.conf:12: not understood: mount d /d >",
      "dosbox.conf:13: not understood: imgmount 9 x.img"}},
};

TEST(DosboxConfTest, ReadsTheDriveMap) {
  for (const ConfCase& c : kCases) {
    // The trace adds the case's name to a failure, and as the checks are not fatal, the remaining
    // cases still run.
    SCOPED_TRACE(c.what);
    DosboxDrives drives = Parse(c.text);
    EXPECT_EQ(MapText(drives), c.map);
    EXPECT_EQ(drives.notes, c.notes);
  }
}

TEST(DosboxConfTest, HomeMountWithoutHomeIsANoteUntilMappedAgain) {
  DosboxDrives drives = Parse("[autoexec]\nmount c ~/lord\nmount d ~\nmount d /d\n", "");
  EXPECT_EQ(MapText(drives), "D=/d");
  EXPECT_EQ(drives.notes,
            std::vector<std::string>{
                "dosbox.conf:2: drive C: is mounted from under ~, but HOME is not set"});
}

TEST(DosboxConfTest, ReadsAFileTakingRelativePathsFromItsDirectory) {
  ScopedTempDir temp;
  MakeDirs(temp.Path("conf"));
  WriteFileBytes(temp.Path("conf/dosbox.conf"),
                 "[autoexec]\nmount c ../lord\nmount d /abs\nimgmount e e.iso\n");
  // The change must come before the read, which asks for the working directory to make
  // conf/./dosbox.conf absolute. That gives <temp>/conf, and ../lord from there is <temp>/lord,
  // which need not exist.
  ScopedWorkingDirectory cwd(temp.path());

  DosboxDrives drives;
  std::string error;
  ASSERT_TRUE(ReadDosboxConf("conf/./dosbox.conf", &drives, &error)) << error;
  // The working directory comes back with links resolved.
  char real_temp[PATH_MAX];
  // Fatal, because real_temp holds nothing usable if realpath fails. The buffer has PATH_MAX
  // bytes, as realpath requires of a caller's buffer.
  ASSERT_NE(realpath(temp.path().c_str(), real_temp), nullptr);
  EXPECT_EQ(MapText(drives), std::string("C=") + real_temp + "/lord D=/abs");
  // Notes keep the path as it was passed, "./" included; only the directory used for mounts is
  // normalised.
  EXPECT_EQ(drives.notes,
            std::vector<std::string>{"conf/./dosbox.conf:4: drive E: is a disk image (imgmount); "
                                     "its files cannot be edited from here"});
}

TEST(DosboxConfTest, MissingFileIsAnError) {
  ScopedTempDir temp;
  std::string path = temp.Path("dosbox.conf");
  DosboxDrives drives;
  std::string error;
  EXPECT_FALSE(ReadDosboxConf(path, &drives, &error));
  // The reason is the system's own strerror text for ENOENT, so the comparison depends on the C
  // library's English wording.
  EXPECT_EQ(error, "cannot read " + path + ": No such file or directory");
}

}  // namespace
}  // namespace dosfiles
