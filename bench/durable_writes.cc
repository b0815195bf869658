// The least a scripted install must do to put its six files on disk
// durably, as the limit the install is measured against: each file's new
// bytes written to a temporary beside it, flushed, renamed over it, and its
// directory flushed. It does nothing else: no look-up, lock, check or
// owner, so the install can cost only a little more.
//
// Usage: durable_writes FILE SOURCE [FILE SOURCE ...]
// Each FILE gets the bytes of its SOURCE (all read first). Exit code 0, or
// 1 with a message when a call failed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Die(const char* what, const std::string& path) {
  std::fprintf(stderr, "durable_writes: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

std::string ReadAll(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Die("open", path);
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  if (got < 0) Die("read", path);
  ::close(fd);
  return bytes;
}

void WriteDurably(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".$$$";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("create", temporary);
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    Die("write", temporary);
  if (::fsync(fd) != 0) Die("fsync", temporary);
  ::close(fd);
  if (::rename(temporary.c_str(), path.c_str()) != 0) Die("rename", path);
  const size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0 || ::fsync(dir_fd) != 0) Die("fsync", dir);
  ::close(dir_fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 != 1) {
    std::fprintf(stderr, "usage: durable_writes FILE SOURCE [FILE SOURCE ...]\n");
    return 1;
  }
  std::vector<std::string> contents;
  for (int i = 2; i < argc; i += 2) contents.push_back(ReadAll(argv[i]));
  for (int i = 1; i < argc; i += 2) WriteDurably(argv[i], contents[i / 2]);
  return 0;
}
