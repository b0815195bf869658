// quoxcfg: installs the Zembrel into LORD, or takes it out again.
#include "cli/program.h"

int main(int argc, char** argv) { return cli::Main(argc, argv); }
