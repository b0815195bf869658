/*
 * Checks what the configuration parser makes of [autoexec] text, mostly through a table of small
 * files, each paired with the drive map and the notes it must give. A table row goes through
 * Parse, which supplies a fixed file name, a home directory and a fake directory check, so these
 * cases do not depend on which directories the host has. MapText then flattens the resulting
 * drives into one string, and notes are compared as whole lists. The tests after the table cover
 * the note kept with an unmapped letter, an unknown home, and reading real files from a temporary
 * directory.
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
  // Letters come out in the order A to Z, whatever the order of the mount lines, so an expected
  // map must be written alphabetically. No letter mapped gives "".
  std::string text;
  for (int i = 0; i < 26; ++i) {
    const DosboxDrive& drive = drives.drives[i];
    if (!drive.mounted) {
      // An unmapped letter must not carry a directory, which the returned text alone would not
      // show. The check sits here so that each test using MapText makes it too; it records a
      // failure and the loop goes on.
      EXPECT_EQ(drive.host_dir, "") << static_cast<char>('A' + i) << ": has a directory unmapped";
      continue;
    }
    // The blank goes in before every entry but the first, so the text has none at either end: C
    // and E mapped give "C=/c E=/e".
    if (!text.empty()) text += ' ';
    // The letter is made a std::string first, since adding a char to the literal "=" would be
    // pointer arithmetic, not joining.
    text += std::string(1, static_cast<char>('A' + i)) + "=" + drive.host_dir;
  }
  return text;
}

// Every directory is there but those below /missing.
std::string FakeCheck(const std::string& host_dir) {
  // A plain prefix test: /missing/lord is refused and /d accepted. The reason returned reappears
  // word for word inside the expected notes, after "but", so changing it here means changing those
  // too.
  return host_dir.starts_with("/missing") ? "there is no such directory" : "";
}

// The name passed on, dosbox.conf, is the start of every expected note. A test that needs another
// home, or none, gives it as the second argument.
DosboxDrives Parse(std::string_view text, const std::string& home = "/home/sysop") {
  return ParseDosboxConf(text, "dosbox.conf", home, FakeCheck);
}

struct ConfCase {
  const char* what;
  const char* text;
  // Compared with MapText's result in full, so a letter mapped by mistake fails the case as surely
  // as a missing one; "" says that no letter may be mapped.
  const char* map;
  // The complete list in file order; {} demands that there be no note at all.
  std::vector<std::string> notes;
};

// What DOSBox makes of each form (tests/e2e/dosbox_mounts_e2e_test.cc runs
// the forms in DOSBox itself).
const ConfCase kCases[] = {
    {"plain mount", "[autoexec]\nmount c /srv/lord\n", "C=/srv/lord", {}},
    {"quotes group blanks at the start of a word; elsewhere they are characters",
     "[autoexec]\n"
     "mount c \"/srv/my games\"\n"
     "mount d \"/srv/my games\"lord\n"
     "mount e /srv/\"a  b\"/c\n"
     "mount f \"/srv/open\n",
     "C=/srv/my games D=/srv/my games E=/srv/\"a F=/srv/open",
     {}},
    {"home directory",
     "[autoexec]\nmount c ~\nmount d ~/dos/lord/\n",
     "C=/home/sysop D=/home/sysop/dos/lord",
     {}},
    {"untidy absolute paths",
     "[autoexec]\n"
     "mount d /a/../b//c/.\n"
     "mount f /srv/lord///\n"
     "mount g /\n",
     "D=/b/c F=/srv/lord G=/",
     {}},
    {"relative paths are left unmapped",
     "[autoexec]\nmount c lord\nmount d ./a\nmount e ../b\nmount f ~dos\n",
     "",
     {"dosbox.conf:2: drive C: is mounted from the relative path lord, which DOSBox takes from "
      "the directory it is started in: write an absolute path in that line, or set "
      "QUOXCFG_DRIVE_C=<host directory>",
      "dosbox.conf:3: drive D: is mounted from the relative path ./a, which DOSBox takes from "
      "the directory it is started in: write an absolute path in that line, or set "
      "QUOXCFG_DRIVE_D=<host directory>",
      "dosbox.conf:4: drive E: is mounted from the relative path ../b, which DOSBox takes from "
      "the directory it is started in: write an absolute path in that line, or set "
      "QUOXCFG_DRIVE_E=<host directory>",
      "dosbox.conf:5: drive F: is mounted from the relative path ~dos, which DOSBox takes from "
      "the directory it is started in: write an absolute path in that line, or set "
      "QUOXCFG_DRIVE_F=<host directory>"}},
    {"a missing directory is not mounted, and the letter stays free",
     "[autoexec]\nmount c /missing/lord\nmount d /missing/d\nmount d /d\n",
     "D=/d",
     {"dosbox.conf:2: drive C: is mounted from /missing/lord, but there is no such directory, so "
      "DOSBox does not mount it"}},
    {"-t, -freesize and -size anywhere; other options are words like any other",
     "[autoexec]\n"
     "mount -t cdrom d /cd\n"
     "mount c /srv/lord -freesize 100 -label LORD\n"
     "mount a -t floppy -freesize 10 /floppy\n"
     "mount -size 512,127,16513,1700 e /e\n"
     "mount f /f -t dir -t cdrom\n"
     "mount g /g -ioctl\n"
     "mount h /h -t\n",
     "A=/floppy C=/srv/lord D=/cd E=/e F=/f G=/g H=/h",
     {}},
    {"words after the path are ignored, a # among them",
     "[autoexec]\nmount c /c # the game\nmount d /d /e\n",
     "C=/c D=/d",
     {}},
    {"spellings of the command and the letter",
     "[autoexec]\n"
     "@mount c /c\n"
     "MOUNT D /d\n"
     "Z:\\MOUNT.COM e /e\n"
     "mount.com f /f\n"
     "  MoUnT  g:  /g \n"
     "@ mount H: /h\n",
     "C=/c D=/d E=/e F=/f G=/g H=/h",
     {}},
    {"a tab is no blank to DOSBox",
     "[autoexec]\nmount c\t/c\nmount\td /d\n\tmount e /e\n",
     "E=/e",
     {"dosbox.conf:2: not understood: mount c\u25cb/c",
      "dosbox.conf:3: not understood: mount\u25cbd /d"}},
    {"a mounted letter stays until unmounted: DOSBox refuses a second mount",
     "[autoexec]\n"
     "mount c /one\n"
     "mount c /two\n"
     "mount d /d\n"
     "mount -u d\n"
     "mount d /d2\n"
     "mount e /e\n"
     "mount -U e:\n"
     "mount f /f -u\n"
     "mount -u cd\n",
     "D=/d2 F=/f",
     {"dosbox.conf:3: drive C: is mounted already by line 2, so DOSBox refuses this line (mount "
      "-u c first)"}},
    {"disk images leave notes only for letters they end up holding",
     "[autoexec]\n"
     "imgmount d /games/lord.iso -t iso\n"
     "mount c /c\n"
     "imgmount c c.img -t hdd -fs fat -size 512,63,16,142\n"
     "imgmount e e.img\n"
     "mount -u e\n"
     "mount e /e\n"
     "imgmount 2 boot.img -fs none\n"
     "imgmount g\n",
     "C=/c E=/e",
     {"dosbox.conf:2: drive D: is a disk image (imgmount); its files cannot be edited from here",
      "dosbox.conf:4: drive C: is mounted already by line 3, so DOSBox refuses this line (mount "
      "-u c first)"}},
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
     "mount -u\n"
     "\n",
     "",
     {}},
    {"redirections and pipes",
     "[autoexec]\n"
     "mount c /c > nul\n"
     "mount d /d>>log\n"
     "mount e /e | more\n"
     "mount f \"/f>g\"\n"
     "mount g /g >\n",
     "C=/c D=/d E=/e F=/f>g G=/g",
     {}},
    {"lines not understood",
     "[autoexec]\n"
     "mount c /c\n"
     "mount 1 /x\n"
     "mount cc /x\n"
     "  mount c:\\ /x  \n"
     "mount d /x -t iso\n"
     "mount d /x -T DIR\n"
     "mount -foo d /x\n"
     "mount d \"\"\n"
     "imgmount 9 x.img\n",
     "C=/c",
     {"dosbox.conf:3: not understood: mount 1 /x", "dosbox.conf:4: not understood: mount cc /x",
      "dosbox.conf:5: not understood: mount c:\\ /x",
      "dosbox.conf:6: not understood: mount d /x -t iso",
      "dosbox.conf:7: not understood: mount d /x -T DIR",
      "dosbox.conf:8: not understood: mount -foo d /x",
      "dosbox.conf:9: not understood: mount d \"\"",
      "dosbox.conf:10: not understood: imgmount 9 x.img"}},
};

TEST(DosboxConfTest, ReadsTheDriveMap) {
  for (const ConfCase& c : kCases) {
    // Adds the row's description to any failure below, which would otherwise not tell which row it
    // came from. The checks are EXPECT, so one bad row does not hide the later ones.
    SCOPED_TRACE(c.what);
    DosboxDrives drives = Parse(c.text);
    EXPECT_EQ(MapText(drives), c.map);
    EXPECT_EQ(drives.notes, c.notes);
  }
}

// An unmapped letter keeps the note on why, for every later "not found" on
// that drive.
TEST(DosboxConfTest, AnUnmappedLetterKeepsTheNoteOnWhy) {
  // C: fails in FakeCheck and D: is relative, so notes[0] and notes[1] belong to them in file
  // order. Indexes 2, 3 and 4 of the drives are C:, D: and E:.
  DosboxDrives drives = Parse("[autoexec]\nmount c /missing/c\nmount d rel\nmount e /e\n");
  EXPECT_EQ(drives.drives[2].unmapped_note, drives.notes[0]);
  EXPECT_EQ(drives.drives[3].unmapped_note, drives.notes[1]);
  // E: is mounted, so it has no reason to keep.
  EXPECT_EQ(drives.drives[4].unmapped_note, "");
}

TEST(DosboxConfTest, HomeMountWithoutHomeIsANoteUntilMappedAgain) {
  DosboxDrives drives = Parse("[autoexec]\nmount c ~/lord\nmount d ~\nmount d /d\n", "");
  EXPECT_EQ(MapText(drives), "D=/d");
  EXPECT_EQ(drives.notes,
            std::vector<std::string>{
                "dosbox.conf:2: drive C: is mounted from under ~, but HOME is not set"});
}

TEST(DosboxConfTest, ReadsAFileLookingAtTheDirectoriesItMounts) {
  ScopedTempDir temp;
  // Only c is created; d is left out so that the real directory check has something to refuse.
  MakeDirs(temp.Path("c"));
  WriteFileBytes(temp.Path("dosbox.conf"), "[autoexec]\nmount c " + temp.Path("c") + "\nmount d " +
                                               temp.Path("d") + "\nimgmount e e.iso\n");
  DosboxDrives drives;
  std::string error;
  // ASSERT, because without a parsed file the checks below would only compare empty results.
  ASSERT_TRUE(ReadDosboxConf(temp.Path("dosbox.conf"), &drives, &error)) << error;
  EXPECT_EQ(MapText(drives), "C=" + temp.Path("c"));
  // Here the notes begin with the full path given to ReadDosboxConf, not with the bare file name.
  EXPECT_EQ(drives.notes,
            (std::vector<std::string>{
                temp.Path("dosbox.conf") + ":3: drive D: is mounted from " + temp.Path("d") +
                    ", but there is no such directory, so DOSBox does not mount it",
                temp.Path("dosbox.conf") + ":4: drive E: is a disk image (imgmount); its files "
                                           "cannot be edited from here"}));
}

TEST(DosboxConfTest, MissingFileIsAnError) {
  ScopedTempDir temp;
  // Nothing writes this file, so opening it fails with ENOENT, whose system message ends the
  // expected error.
  std::string path = temp.Path("dosbox.conf");
  DosboxDrives drives;
  std::string error;
  EXPECT_FALSE(ReadDosboxConf(path, &drives, &error));
  EXPECT_EQ(error, "cannot read " + path + ": No such file or directory");
}

}  // namespace
}  // namespace dosfiles
