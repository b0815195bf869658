// The program as a whole: the command line, the drive map and the module
// directory, then the interactive program or a subcommand.
#ifndef QUOXCFG_CLI_PROGRAM_H_
#define QUOXCFG_CLI_PROGRAM_H_

namespace cli {

int Main(int argc, char** argv);

}  // namespace cli

#endif  // QUOXCFG_CLI_PROGRAM_H_
