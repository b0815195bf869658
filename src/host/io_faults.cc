/*
 * Decides for each host call whether it is to fail, and with which errno. InjectedFault advances a
 * total and a per-kind counter, compares them with the planned faults, and asks the hook only when
 * no planned fault matches. The plan comes from QUOXCFG_FAULT at the first call, or from
 * SetFaultList, which replaces it and keeps the environment from being read later. Counters, plan
 * and hook are process-wide; installing a hook or a list starts the counts again at zero.
 */
#include "host/io_faults.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace host {

namespace {

// One planned failure: the op_index-th call of `op` (or the index-th call of
// any kind when `any`) fails with `error_number`; with a `name`, the
// index-th call of `op` on a path whose last name that is.
struct PlannedFault {
  bool any;
  IoOp op;
  uint64_t index;
  int error_number;
  std::string name;
  uint64_t named_calls = 0;  // the calls of `op` on `name` so far
};

// Indexed by the value of IoOp: the names must stay in the order of the enum.
constexpr std::string_view kOpNames[kIoOpCount] = {
    "open",   "create", "read",     "write", "fsync", "close",
    "rename", "unlink", "truncate", "stat",  "chmod",
};

struct ErrnoName {
  std::string_view name;
  int value;
};
constexpr ErrnoName kErrnoNames[] = {
    {"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES},
    {"EROFS", EROFS},   {"EMFILE", EMFILE}, {"ENOENT", ENOENT},
    {"EPERM", EPERM},   {"EBUSY", EBUSY},   {"EDQUOT", EDQUOT},
};

FaultHook g_hook = nullptr;
// Never destroyed: records that static objects still hold open are closed
// while the program exits, and those closes ask for their faults too.
std::vector<PlannedFault>& g_planned = *new std::vector<PlannedFault>;
bool g_environment_read = false;
uint64_t g_call_count = 0;
uint64_t g_op_counts[kIoOpCount] = {};

void ResetCounters() {
  g_call_count = 0;
  for (uint64_t& count : g_op_counts) count = 0;
  for (PlannedFault& fault : g_planned) fault.named_calls = 0;
}

bool ParseNumber(std::string_view text, uint64_t* value) {
  // Eighteen digits at most stay below 10^18, so the sum in uint64_t cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = result;
  return true;
}

bool ParseErrno(std::string_view text, int* value) {
  for (const ErrnoName& row : kErrnoNames) {
    if (row.name == text) {
      *value = row.value;
      return true;
    }
  }
  uint64_t number = 0;
  // Zero is refused because InjectedFault returns 0 for a call that goes ahead.
  if (!ParseNumber(text, &number) || number == 0 || number > 4095) return false;
  *value = static_cast<int>(number);
  return true;
}

bool ParseOp(std::string_view text, PlannedFault* fault) {
  const size_t at = text.find('@');
  if (at != std::string_view::npos) {
    fault->name = std::string(text.substr(at + 1));
    text = text.substr(0, at);
    // `any` with a name is refused: PlannedError matches a named fault by its `op`, which `any`
    // does not choose.
    if (fault->name.empty() || text == "any") return false;
  }
  fault->any = text == "any";
  if (fault->any) return true;
  for (int i = 0; i < kIoOpCount; ++i) {
    if (kOpNames[i] == text) {
      fault->op = static_cast<IoOp>(i);
      return true;
    }
  }
  return false;
}

bool ParseFault(std::string_view item, PlannedFault* fault) {
  size_t first = item.find(':');
  // Only the first two colons split: "write:1:5:6" leaves "5:6" as the errno, which ParseErrno
  // refuses.
  size_t second = first == std::string_view::npos ? first : item.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseOp(item.substr(0, first), fault) &&
         ParseNumber(item.substr(first + 1, second - first - 1), &fault->index) &&
         fault->index > 0 && ParseErrno(item.substr(second + 1), &fault->error_number);
}

bool ParseFaultList(std::string_view list, std::vector<PlannedFault>* faults) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    PlannedFault fault{};
    if (!ParseFault(list.substr(0, comma), &fault)) return false;
    faults->push_back(fault);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return true;
}

void ReadEnvironmentOnce() {
  if (g_environment_read) return;
  g_environment_read = true;
  const char* list = std::getenv("QUOXCFG_FAULT");
  // ParseFaultList appends as it goes, so a list that turns bad midway has left faults behind:
  // clearing them makes it all or nothing.
  if (list != nullptr && !ParseFaultList(list, &g_planned)) g_planned.clear();
}

bool OnName(const char* path, const std::string& name) {
  if (path == nullptr) return false;
  const std::string_view whole = path;
  const size_t slash = whole.find_last_of('/');
  return whole.substr(slash == std::string_view::npos ? 0 : slash + 1) == name;
}

int PlannedError(const IoCall& call) {
  for (PlannedFault& fault : g_planned) {
    if (!fault.name.empty()) {
      // The count moves only when kind and name both match, since && stops at the first false;
      // with index 2 the second such call fails and later ones pass.
      if (fault.op == call.op && OnName(call.path, fault.name) &&
          ++fault.named_calls == fault.index)
        return fault.error_number;
      continue;
    }
    if (fault.any ? fault.index == call.index
                  : fault.op == call.op && fault.index == call.op_index) {
      return fault.error_number;
    }
  }
  return 0;
}

}  // namespace

void SetFaultHook(FaultHook hook) {
  g_hook = hook;
  ResetCounters();
}

bool SetFaultList(std::string_view list) {
  // Marked as read even when the list is malformed, so the environment cannot bring in faults
  // afterwards.
  g_environment_read = true;
  std::vector<PlannedFault> faults;
  bool ok = ParseFaultList(list, &faults);
  g_planned = ok ? std::move(faults) : std::vector<PlannedFault>();
  ResetCounters();
  return ok;
}

int InjectedFault(IoOp op, const char* path) {
  ReadEnvironmentOnce();
  // Counted before the early return, so HostCallCount holds with no faults planned too, and a call
  // that is made to fail uses up its number like the rest.
  IoCall call{op, ++g_call_count, ++g_op_counts[static_cast<int>(op)], path};
  if (g_hook == nullptr && g_planned.empty()) return 0;
  int error_number = PlannedError(call);
  if (error_number == 0 && g_hook != nullptr) error_number = g_hook(call);
  return error_number;
}

uint64_t HostCallCount() { return g_call_count; }

std::string_view IoOpName(IoOp op) { return kOpNames[static_cast<int>(op)]; }

}  // namespace host
