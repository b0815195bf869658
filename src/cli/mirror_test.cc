// The dry run's copy of a file: its bytes whole, and every call that makes
// it checked, its last close too, so that a copy cut short is never taken
// for the file it stands for.
#include "cli/mirror.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "host/io_faults.h"
#include "temp_dir.h"

namespace cli {
namespace {

using testing_support::MakeDirs;
using testing_support::ReadFileBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteFileBytes;

host::IoOp g_failing = host::IoOp::kOpen;
int g_error = 0;

// Fails every call of one kind on the file or on a descriptor (the copy's
// directories, made as they are met, go ahead).
int FailEvery(const host::IoCall& call) {
  const bool on_the_file =
      call.path == nullptr || std::string_view(call.path).ends_with("/3RDPARTY.DAT");
  return call.op == g_failing && on_the_file ? g_error : 0;
}

struct MirrorFixture {
  ScopedTempDir host_tree, scratch;
  Mirror mirror;
  std::string lord;  // the host directory copied

  explicit MirrorFixture(const std::string& bytes) : lord(host_tree.Path("LORD")) {
    MakeDirs(lord);
    WriteFileBytes(lord + "/3RDPARTY.DAT", bytes);
    host::HostDir dir;
    EXPECT_FALSE(mirror.Open(scratch.path()));
    EXPECT_FALSE(host::OpenHostDirectory(lord, &dir));
    EXPECT_FALSE(mirror.AddNames(dir, {"3RDPARTY.DAT"}));
  }
  std::string Copy() const { return mirror.prefix() + lord + "/3RDPARTY.DAT"; }
};

TEST(MirrorTest, CopiesAFileWhole) {
  const std::string bytes = "Other module\r\n" + std::string(200000, 'x') + "\r\n";
  MirrorFixture fixture(bytes);
  EXPECT_FALSE(fixture.mirror.CopyFiles());
  EXPECT_EQ(ReadFileBytes(fixture.Copy()), bytes);
}

struct CopyFault {
  const char* id;
  host::IoOp op;
  int error;
  const char* action;
  bool names_the_host_file;  // else the copy
};

TEST(MirrorTest, ACallThatFailsWhileAFileIsCopiedIsItsFailure) {
  const CopyFault kFaults[] = {
      {"create", host::IoOp::kCreate, ENOSPC, "create", false},
      {"write", host::IoOp::kWrite, ENOSPC, "copy", true},
      // The first close is the host file's, only read; the copy's is checked.
      {"close", host::IoOp::kClose, EIO, "write", false},
      {"chmod", host::IoOp::kChmod, EPERM,
       ::geteuid() == 0 ? "set the owner of" : "set the mode of", false},
  };
  for (const CopyFault& fault : kFaults) {
    SCOPED_TRACE(fault.id);
    MirrorFixture fixture("Other module\r\n");
    g_failing = fault.op;
    g_error = fault.error;
    host::SetFaultHook(&FailEvery);
    const runtime::Failure failure = fixture.mirror.CopyFiles();
    host::SetFaultHook(nullptr);
    EXPECT_EQ(failure.action, fault.action);
    EXPECT_EQ(failure.host_path,
              fault.names_the_host_file ? fixture.lord + "/3RDPARTY.DAT" : fixture.Copy());
    EXPECT_EQ(failure.host_errno, fault.error);
  }
}

}  // namespace
}  // namespace cli
