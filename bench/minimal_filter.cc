// The least a safe filter of a module list must do, as the limit the
// program's filter is measured against: 1 MiB reads, the name searched for
// sixteen bytes at a time, the kept spans written straight from the read
// buffer, the copy flushed to disk, renamed over the list, the directory
// flushed. Its output is grep -v -i quox.bat's on the generated lists (lines
// end in LF, and a line naming quox.bat is left out with its line end).
//
// Usage: minimal_filter FILE TEMPORARY   (TEMPORARY in FILE's directory)
// Exit code 0, or 1 with a message when a call failed.
#include <emmintrin.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kReadBytes = 1 << 20;
constexpr char kName[] = "quox.bat";  // lower case; the search folds case
constexpr size_t kNameLength = sizeof kName - 1;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "minimal_filter: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

bool NameAt(const char* p) {
  for (size_t i = 0; i < kNameLength; ++i) {
    char c = p[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kName[i]) return false;
  }
  return true;
}

// The first place in [p, end) where the name starts, or end. Sixteen places
// at a time: the first and the last letter, case folded by setting bit 5
// (which folds only 'Q' onto 'q' and 'T' onto 't'), then the whole name.
const char* FindName(const char* p, const char* end) {
  const __m128i fold = _mm_set1_epi8(0x20);
  const __m128i first = _mm_set1_epi8(kName[0]);
  const __m128i last = _mm_set1_epi8(kName[kNameLength - 1]);
  for (; end - p >= static_cast<std::ptrdiff_t>(16 + kNameLength - 1); p += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kNameLength - 1));
    __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold), first),
                                 _mm_cmpeq_epi8(_mm_or_si128(b, fold), last));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
         mask &= mask - 1) {
      const char* at = p + __builtin_ctz(mask);
      if (NameAt(at)) return at;
    }
  }
  for (; end - p >= static_cast<std::ptrdiff_t>(kNameLength); ++p) {
    if (NameAt(p)) return p;
  }
  return end;
}

void WriteSpans(int fd, std::vector<iovec>* spans) {
  iovec* at = spans->data();
  size_t left = spans->size();
  while (left > 0) {
    ssize_t wrote = ::writev(fd, at, static_cast<int>(left < IOV_MAX ? left : IOV_MAX));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      Die("write");
    }
    for (size_t n = static_cast<size_t>(wrote); n > 0;) {
      if (n >= at->iov_len) {
        n -= at->iov_len;
        ++at;
        --left;
      } else {
        at->iov_base = static_cast<char*>(at->iov_base) + n;
        at->iov_len -= n;
        n = 0;
      }
    }
  }
  spans->clear();
}

// The whole lines of [begin, end) that do not name the module, as spans.
void KeepLines(const char* begin, const char* end, std::vector<iovec>* spans) {
  const char* kept = begin;
  for (const char* at = FindName(begin, end); at != end; at = FindName(at, end)) {
    const char* start = at;
    while (start > begin && start[-1] != '\n') --start;
    const char* stop = static_cast<const char*>(std::memchr(at, '\n', end - at));
    stop = stop == nullptr ? end : stop + 1;
    if (start > kept) spans->push_back({const_cast<char*>(kept), size_t(start - kept)});
    kept = at = stop;
  }
  if (end > kept) spans->push_back({const_cast<char*>(kept), size_t(end - kept)});
}

// Reads `in` to its end; each read's whole lines are filtered and written
// before the next read, the unfinished line moved to the buffer's front.
void Filter(int in, int out) {
  std::vector<char> buffer(kReadBytes);
  std::vector<iovec> spans;
  size_t held = 0;
  for (;;) {
    if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a read
    ssize_t got = ::read(in, buffer.data() + held, buffer.size() - held);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Die("read");
    const char* begin = buffer.data();
    const char* end = begin + held + got;
    const char* last_lf = got == 0 ? end : begin;
    if (got > 0) {
      for (const char* p = end; p > begin; --p) {
        if (p[-1] == '\n') {
          last_lf = p;
          break;
        }
      }
    }
    KeepLines(begin, last_lf, &spans);
    WriteSpans(out, &spans);
    held = static_cast<size_t>(end - last_lf);
    std::memmove(buffer.data(), last_lf, held);
    if (got == 0) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE TEMPORARY\n", argv[0]);
    return 2;
  }
  int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) Die(argv[1]);
  int out = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) Die(argv[2]);
  Filter(in, out);
  if (::fsync(out) != 0) Die("fsync");
  if (::close(out) != 0) Die("close");
  if (::rename(argv[2], argv[1]) != 0) Die("rename");
  std::string dir(argv[1]);
  dir = dir.find('/') == std::string::npos ? "." : dir.substr(0, dir.find_last_of('/') + 1);
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0 || ::fsync(dir_fd) != 0) Die(dir.c_str());
  ::close(dir_fd);
  ::close(in);
  return 0;
}
