// A drive C: in a temporary directory for runs of the real binary: a LORD
// tree in C:\LORD\ and a copy of the program beside the module's program
// ZEMBREL.EXE in the module's directory C:\DOORS\QUOX\ (a copy, since the
// program finds its directory by following links, and the auto deletion
// removes it).
#ifndef QUOXCFG_TESTS_E2E_INSTALL_TREE_H_
#define QUOXCFG_TESTS_E2E_INSTALL_TREE_H_

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>

#include "lord_samples.h"
#include "pty_session.h"
#include "temp_dir.h"

namespace e2e {

class InstallTree {
 public:
  // `module_dir` is the name of the module's directory under C:\DOORS\.
  explicit InstallTree(std::string module_dir = "QUOX") : module_dir_(std::move(module_dir)) {
    testing_support::MakeDirs(Lord(""));
    testing_support::MakeDirs(ModuleDir(""));
    testing_support::WriteFileBytes(ModuleDir("quoxcfg"),
                                    testing_support::ReadFileBytes(QuoxcfgPath()));
    ::chmod(ModuleDir("quoxcfg").c_str(), 0755);
    testing_support::WriteFileBytes(ModuleDir("ZEMBREL.EXE"), "MZ");
    testing_support::WriteFileBytes(Lord("LORD.EXE"), "MZ");
  }

  // A name on drive C: itself.
  std::string Drive(const std::string& name) const { return temp_.Path("C/" + name); }
  std::string Lord(const std::string& name) const { return temp_.Path("C/LORD/" + name); }
  std::string ModuleDir(const std::string& name) const {
    return temp_.Path("C/DOORS/" + module_dir_ + "/" + name);
  }

  // The program started from its own directory, as operators do.
  PtyOptions Options() const {
    PtyOptions options;
    options.argv = {ModuleDir("quoxcfg")};
    options.cwd = ModuleDir("");
    options.env["QUOXCFG_DRIVE_C"] = temp_.Path("C");
    options.caller_content = "sysop@bbs:~$ ";
    return options;
  }

 private:
  std::string module_dir_;  // set before temp_ is used by the constructor
  testing_support::ScopedTempDir temp_;
};

using testing_support::BarLines;
using testing_support::kBarMessage;
using testing_support::kEntryLines;
using testing_support::kLauncher;
using testing_support::kNewsItem;
using testing_support::kOtherModules;

// A first install with the default directory, declining the announcement;
// `env` is added to the program's environment; `at_the_end` (when given)
// looks at the last screen before the key that leaves it.
inline void InstallWithDefaults(const InstallTree& tree,
                                const std::map<std::string, std::string>& env = {},
                                const std::function<void(const PtySession&)>& at_the_end = {}) {
  PtyOptions options = tree.Options();
  for (const auto& [name, value] : env) options.env[name] = value;
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText("Current Directory is"));
  session.Type("i");
  ASSERT_TRUE(session.WaitForText("Directory : C:\\LORD\\"));
  session.Send(Key::kEnter);
  ASSERT_TRUE(session.WaitForText("Choice [Y] :"));
  session.Type("n");
  ASSERT_TRUE(session.WaitForText("<MORE>"));
  if (at_the_end) at_the_end(session);
  session.Type(" ");
  ASSERT_EQ(session.WaitExit(), 0);
}

}  // namespace e2e

#endif  // QUOXCFG_TESTS_E2E_INSTALL_TREE_H_
