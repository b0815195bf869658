// Running the real binary as a script runs it: no terminal, standard input
// from /dev/null, standard output and error on pipes.
#ifndef QUOXCFG_TESTS_E2E_CLI_RUN_H_
#define QUOXCFG_TESTS_E2E_CLI_RUN_H_

#include <map>
#include <string>
#include <vector>

#include "install_tree.h"

namespace e2e {

struct CliRun {
  int exit_code = -1;  // 128 + N after signal N; -1 when it never ended
  std::string out;
  std::string err;
};

struct CliCall {
  std::vector<std::string> argv;
  std::string cwd;                         // "" for the test's own
  std::map<std::string, std::string> env;  // on top of the test's, which loses QUOXCFG_*
  std::vector<std::string> unset = {};     // taken out of the environment too
  bool stdout_reader_gone = false;         // stdout a pipe whose reading end is closed
};

CliRun RunCli(const CliCall& call);
std::string Describe(const CliRun& run);

// The program copied into the tree's module directory, started there with
// drive C: mapped to the tree, as operators run it.
CliCall InTree(const InstallTree& tree, std::vector<std::string> args);

}  // namespace e2e

#endif  // QUOXCFG_TESTS_E2E_CLI_RUN_H_
