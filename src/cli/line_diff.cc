#include "cli/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

namespace {

constexpr size_t kBlock = 1 << 16;

// The lines both texts begin with.
struct Prefix {
  bool identical = false;
  bool failed = false;
  off_t end = 0;      // where the first line that differs begins
  size_t lines = 0;   // the lines before it
  off_t context = 0;  // where the last kContextLines of them begin
  size_t context_lines = 0;
};

// Notes the lines that end in `block` before `count`: `starts` keeps where
// the last kContextLines of them began.
void CountLineEnds(const char* block, size_t count, off_t at, Prefix* prefix,
                   std::vector<off_t>* starts) {
  const char* end = block + count;
  for (const char* p = block; (p = static_cast<const char*>(std::memchr(p, '\n', end - p)));) {
    starts->push_back(prefix->end);
    if (starts->size() > kContextLines) starts->erase(starts->begin());
    ++p;
    prefix->end = at + (p - block);
    ++prefix->lines;
  }
}

Prefix ScanPrefix(const TextSource& a, const TextSource& b) {
  Prefix prefix;
  std::vector<char> block_a(kBlock), block_b(kBlock);
  std::vector<off_t> starts;
  for (off_t at = 0;; at += static_cast<off_t>(kBlock)) {
    const ssize_t got_a = a.Read(at, block_a.data(), kBlock);
    const ssize_t got_b = b.Read(at, block_b.data(), kBlock);
    if (got_a < 0 || got_b < 0) {
      prefix.failed = true;
      return prefix;
    }
    const size_t count = std::min(got_a, got_b);
    size_t same = count;
    if (std::memcmp(block_a.data(), block_b.data(), count) != 0) {
      same = std::mismatch(block_a.begin(), block_a.begin() + count, block_b.begin()).first -
             block_a.begin();
    }
    CountLineEnds(block_a.data(), same, at, &prefix, &starts);
    if (same < count || got_a != got_b || count < kBlock) {
      prefix.identical = same == count && got_a == got_b;
      break;
    }
  }
  prefix.context = starts.empty() ? prefix.end : starts.front();
  prefix.context_lines = starts.size();
  return prefix;
}

// Reads the byte `back` bytes before the end of `text`.
int ByteFromEnd(const TextSource& text, off_t back) {
  char c;
  return text.Read(text.size() - back - 1, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
}

// The length of the lines both texts end with, at most `limit` bytes (what
// follows the common beginning in the shorter text).
off_t ScanSuffix(const TextSource& a, const TextSource& b, off_t limit, bool* failed) {
  std::vector<char> block_a(kBlock), block_b(kBlock);
  off_t best = 0, back = 0;
  while (back < limit) {
    const size_t count = std::min<off_t>(kBlock, limit - back);
    const off_t from_a = a.size() - back - static_cast<off_t>(count);
    const off_t from_b = b.size() - back - static_cast<off_t>(count);
    if (a.Read(from_a, block_a.data(), count) != static_cast<ssize_t>(count) ||
        b.Read(from_b, block_b.data(), count) != static_cast<ssize_t>(count)) {
      *failed = true;
      return 0;
    }
    for (size_t i = count; i-- > 0; ++back) {
      if (block_a[i] != block_b[i]) return best;
      // The lines after this line end are the same in both.
      if (block_a[i] == '\n') best = back;
    }
  }
  // All of the shorter text's rest is the same: it begins a line in the
  // longer one too when a line end stands before it there.
  const TextSource& longer = a.size() > b.size() ? a : b;
  return ByteFromEnd(longer, back) == '\n' ? back : best;
}

// Where the first `lines` lines from `from` end.
off_t AfterLines(const TextSource& text, off_t from, size_t lines, size_t* counted) {
  LineCursor cursor(text, from, text.size());
  *counted = 0;
  while (*counted < lines && cursor.Skip()) ++*counted;
  return cursor.position();
}

// The hash of each line of [from, to); false when there are more than
// `max_lines` or a read failed.
bool HashLines(const TextSource& text, off_t from, off_t to, size_t max_lines,
               std::vector<uint64_t>* hashes) {
  LineCursor cursor(text, from, to);
  for (;;) {
    LineHash hash;
    bool has_lf;
    if (!cursor.Next([&](std::string_view piece) { hash.Add(piece); }, &has_lf)) break;
    if (hashes->size() == max_lines) return false;
    hashes->push_back(hash.value());
  }
  return !cursor.failed();
}

size_t CountLines(const TextSource& text, off_t from, off_t to, bool* failed) {
  LineCursor cursor(text, from, to);
  size_t lines = 0;
  while (cursor.Skip()) ++lines;
  if (cursor.failed()) *failed = true;
  return lines;
}

void AddRun(std::vector<EditRun>* runs, EditRun::Kind kind, size_t lines) {
  if (lines == 0) return;
  if (!runs->empty() && runs->back().kind == kind) {
    runs->back().lines += lines;
  } else {
    runs->push_back({kind, lines});
  }
}

// Puts every change's removals before its additions, as diff prints them.
std::vector<EditRun> Ordered(const std::vector<EditRun>& runs) {
  std::vector<EditRun> ordered;
  size_t removed = 0, added = 0;
  for (const EditRun& run : runs) {
    if (run.kind == EditRun::kSame) {
      AddRun(&ordered, EditRun::kRemoved, std::exchange(removed, 0));
      AddRun(&ordered, EditRun::kAdded, std::exchange(added, 0));
      AddRun(&ordered, EditRun::kSame, run.lines);
    } else {
      (run.kind == EditRun::kRemoved ? removed : added) += run.lines;
    }
  }
  AddRun(&ordered, EditRun::kRemoved, removed);
  AddRun(&ordered, EditRun::kAdded, added);
  return ordered;
}

// Myers' search for the fewest edits, with the furthest point of each
// diagonal kept for every step to trace the way back.
class Myers {
 public:
  Myers(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) : a_(a), b_(b) {}

  // False when more than `max_edits` edits would be needed, or the search
  // would take too long.
  bool Run(size_t max_edits, std::vector<EditRun>* runs);

 private:
  enum class Progress { kGoing, kDone, kTooCostly };
  int Saved(int d, int k) const { return trace_[starts_[d] + (k + d)]; }
  Progress Step(int d, std::vector<int>* v, int offset);
  void TraceBack(int d, std::vector<EditRun>* runs) const;

  const std::vector<uint64_t>& a_;
  const std::vector<uint64_t>& b_;
  std::vector<int> trace_;
  std::vector<size_t> starts_;
  // Lines compared so far: texts made to be costly stop the search early.
  uint64_t work_ = 0;
};

constexpr uint64_t kMostWork = uint64_t{1} << 26;

// One step of d edits: done when it reached the end of both texts.
Myers::Progress Myers::Step(int d, std::vector<int>* v, int offset) {
  const int n = static_cast<int>(a_.size()), m = static_cast<int>(b_.size());
  auto at = [&](int k) -> int& { return (*v)[k + offset]; };
  for (int k = -d; k <= d; k += 2) {
    int x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
    int y = x - k;
    const int start = x;
    while (x < n && y < m && a_[x] == b_[y]) ++x, ++y;
    work_ += 1 + static_cast<uint64_t>(x - start);
    at(k) = x;
    if (x >= n && y >= m) return Progress::kDone;
  }
  if (work_ > kMostWork) return Progress::kTooCostly;
  starts_.push_back(trace_.size());
  for (int k = -d; k <= d; ++k) trace_.push_back(at(k));
  return Progress::kGoing;
}

bool Myers::Run(size_t max_edits, std::vector<EditRun>* runs) {
  const int most = static_cast<int>(std::min(a_.size() + b_.size(), max_edits));
  std::vector<int> v(2 * static_cast<size_t>(most) + 3, 0);
  for (int d = 0; d <= most; ++d) {
    const Progress progress = Step(d, &v, most + 1);
    if (progress == Progress::kTooCostly) return false;
    if (progress == Progress::kDone) {
      TraceBack(d, runs);
      return true;
    }
  }
  return false;
}

void Myers::TraceBack(int d, std::vector<EditRun>* runs) const {
  std::vector<EditRun> backwards;
  int x = static_cast<int>(a_.size()), y = static_cast<int>(b_.size());
  for (; d > 0; --d) {
    const int k = x - y;
    const bool down = k == -d || (k != d && Saved(d - 1, k - 1) < Saved(d - 1, k + 1));
    const int previous_k = down ? k + 1 : k - 1;
    const int previous_x = Saved(d - 1, previous_k);
    const int snake_x = down ? previous_x : previous_x + 1;
    backwards.push_back({EditRun::kSame, static_cast<size_t>(x - snake_x)});
    backwards.push_back({down ? EditRun::kAdded : EditRun::kRemoved, 1});
    x = previous_x;
    y = previous_x - previous_k;
  }
  backwards.push_back({EditRun::kSame, static_cast<size_t>(x)});
  std::vector<EditRun> forwards;
  for (auto run = backwards.rbegin(); run != backwards.rend(); ++run)
    AddRun(&forwards, run->kind, run->lines);
  *runs = Ordered(forwards);
}

// Every line between the context lines removed, and every new one added.
std::vector<EditRun> AllReplaced(size_t old_lines, size_t new_lines, size_t before, size_t after) {
  std::vector<EditRun> runs;
  AddRun(&runs, EditRun::kSame, before);
  AddRun(&runs, EditRun::kRemoved, old_lines - before - after);
  AddRun(&runs, EditRun::kAdded, new_lines - before - after);
  AddRun(&runs, EditRun::kSame, after);
  return runs;
}

void CompareParts(const TextSource& a, const TextSource& b, const DiffLimits& limits, size_t before,
                  size_t after, LineDiff* diff) {
  std::vector<uint64_t> old_lines, new_lines;
  if (HashLines(a, diff->old_from, diff->old_to, limits.max_lines, &old_lines) &&
      HashLines(b, diff->new_from, diff->new_to, limits.max_lines, &new_lines)) {
    if (!old_lines.empty() && !new_lines.empty() &&
        Myers(old_lines, new_lines).Run(limits.max_edits, &diff->runs))
      return;
    diff->runs = AllReplaced(old_lines.size(), new_lines.size(), before, after);
    return;
  }
  old_lines = {};
  new_lines = {};
  const size_t old_count = CountLines(a, diff->old_from, diff->old_to, &diff->failed);
  const size_t new_count = CountLines(b, diff->new_from, diff->new_to, &diff->failed);
  diff->runs = AllReplaced(old_count, new_count, before, after);
}

}  // namespace

LineDiff DiffLines(const TextSource& a, const TextSource& b, const DiffLimits& limits) {
  LineDiff diff;
  const Prefix prefix = ScanPrefix(a, b);
  diff.identical = prefix.identical;
  diff.failed = prefix.failed;
  if (diff.identical || diff.failed) return diff;
  const off_t limit = std::min(a.size(), b.size()) - prefix.end;
  const off_t suffix = ScanSuffix(a, b, limit, &diff.failed);
  if (diff.failed) return diff;
  size_t after = 0;
  const off_t context_after = AfterLines(a, a.size() - suffix, kContextLines, &after);
  const off_t tail = context_after - (a.size() - suffix);
  diff.first_line = prefix.lines - prefix.context_lines;
  diff.old_from = diff.new_from = prefix.context;
  diff.old_to = a.size() - suffix + tail;
  diff.new_to = b.size() - suffix + tail;
  CompareParts(a, b, limits, prefix.context_lines, after, &diff);
  return diff;
}

}  // namespace cli
