/*
 * Starts a program with its output on pipes, collects both streams and turns the way it ended into
 * one number. RunCli builds the argument and environment arrays, forks, reads until both pipes
 * close, then reaps the child. InTree prepares a call for RunCli, and Describe turns the result
 * into text for a failure message.
 */
#include "cli_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace e2e {

namespace {

std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    // With no further colon, find gives npos and min cuts it to the length. For "/usr/bin:/bin"
    // the ends are 8 and 13, so start becomes 9, then 14, which ends the loop.
    size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return name;
}

}  // namespace

CliRun RunCli(const CliCall& call) {
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are made.
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq == std::string::npos || entry.starts_with("QUOXCFG_")) continue;
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Applied after the QUOXCFG_ filter, so a call can set such variables itself, as InTree does.
  // Names in unset go last and win over env.
  for (const auto& [name, value] : call.env) vars[name] = value;
  for (const std::string& name : call.unset) vars.erase(name);
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : vars) env_strings.push_back(name + "=" + value);
  std::vector<std::string> argv = call.argv;
  std::vector<char*> argv_pointers, env_pointers;
  // These pointers refer into argv's own strings, so argv must not change before execve.
  for (std::string& a : argv) argv_pointers.push_back(a.data());
  argv_pointers.push_back(nullptr);
  for (std::string& e : env_strings) env_pointers.push_back(e.data());
  env_pointers.push_back(nullptr);
  const std::string program = FindOnPath(argv.at(0));
  const char* cwd = call.cwd.empty() ? nullptr : call.cwd.c_str();

  CliRun run;
  int out_pipe[2], err_pipe[2];
  // The copies made by dup2 lack the close-on-exec flag, so only descriptors 1 and 2 keep the
  // pipes open in the new program.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    run.err = "pipe failed";
    return run;
  }
  // Closed before the fork, so the child inherits no reading end and its writes to stdout raise
  // SIGPIPE. poll skips the -1 entry.
  if (call.stdout_reader_gone) {
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::setsid();  // no controlling terminal either
    ::signal(SIGPIPE, SIG_DFL);
    if (cwd != nullptr && ::chdir(cwd) != 0) ::_exit(126);
    ::execve(program.c_str(), argv_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  // A safety net only: a run that never ends fails with exit code -1.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Both pipes are drained together: reading one to its end first could leave the child blocked on
  // the other, full one.
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  bool timed_out = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      timed_out = true;
      break;
    }
    // The one-second timeout lets the deadline be checked even when the child is silent.
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[8192];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  // Must come before waitpid, which would otherwise wait for the child to end by itself.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!timed_out) {
    // A child killed by SIGPIPE (13) gives 141.
    run.exit_code = WIFEXITED(status)     ? WEXITSTATUS(status)
                    : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                          : -1;
  }
  return run;
}

std::string Describe(const CliRun& run) {
  return "exit code " + std::to_string(run.exit_code) + "\n--- stdout:\n" + run.out +
         "--- stderr:\n" + run.err;
}

CliCall InTree(const InstallTree& tree, std::vector<std::string> args) {
  CliCall call;
  call.argv = {tree.ModuleDir("quoxcfg")};
  call.argv.insert(call.argv.end(), args.begin(), args.end());
  call.cwd = tree.ModuleDir("");
  call.env["QUOXCFG_DRIVE_C"] = tree.Drive("");
  return call;
}

}  // namespace e2e
