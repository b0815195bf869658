// The names of LORD's files that the commands edit, of the module's own
// files, and the lines the install puts into LORD's files: each spelt once.
#ifndef QUOXCFG_INSTALLER_MODULE_FILES_H_
#define QUOXCFG_INSTALLER_MODULE_FILES_H_

namespace installer {

// In the LORD directory.
inline constexpr char kLordProgramName[] = "LORD.EXE";
inline constexpr char kModuleListName[] = "3RDPARTY.DAT";
inline constexpr char kModuleListCopy[] = "3RDPARTY.HOL";
inline constexpr char kMaintenanceName[] = "MAINT.BAT";
inline constexpr char kMaintenanceCopy[] = "MAINT.HOL";
inline constexpr char kNewsName[] = "LOGNOW.TXT";
inline constexpr char kBarName[] = "Bar.txt";
inline constexpr char kBarCopy[] = "BAR1.BAK";
// The temporaries the file layer writes QUOX.BAT, MAINT.BAT (when the
// install makes it) and QUOXCFG.CFG under (NAME.$$$ beside the file).
inline constexpr char kLauncherTemporary[] = "QUOX.$$$";
inline constexpr char kMaintenanceTemporary[] = "MAINT.$$$";
inline constexpr char kSettingsTemporary[] = "QUOXCFG.$$$";
// Every temporary and displaced copy a stopped run may leave in the LORD
// directory (QUOXCFG.$$$ is the program directory's).
inline constexpr const char* kLordTemporaries[] = {
    kModuleListCopy, kMaintenanceCopy, kMaintenanceTemporary, kBarCopy, kLauncherTemporary,
};
// The launcher as the install writes it, and as the auto deletion names it.
inline constexpr char kLauncherName[] = "QUOX.BAT";
inline constexpr char kLauncherDeletedName[] = "quox.bat";

// In the program's directory.
inline constexpr char kSettingsFileName[] = "QUOXCFG.CFG";
// The module's own files, in the order of the auto deletion.
inline constexpr const char* kModuleFiles[] = {
    "zembrel.exe",  "zembrel.doc", "file_id.diz", "zembrel1.dat", "zembrel2.dat",
    "zembrel3.dat", "quoxcfg.exe", "quoxcfg.cfg", "quox.dat",
};

// The module's entry in the module list: the launcher with its argument
// (after the LORD directory), and the description line.
inline constexpr char kEntryLauncherArgument[] = " *";
inline constexpr char kEntryDescription[] = "`2Come play the `0Zembrel.";
// The line of MAINT.BAT. CALL, so that MAINT.BAT goes on with its later
// lines (other modules' maintenance) once the launcher is done: a batch file
// started from another without it never returns.
inline constexpr char kMaintenanceLine[] = "call quox.bat /M";
// The launcher's line that runs the module's program with its argument.
inline constexpr char kModuleProgramLine[] = "Zembrel.EXE %1";

}  // namespace installer

#endif  // QUOXCFG_INSTALLER_MODULE_FILES_H_
