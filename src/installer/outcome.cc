#include "installer/outcome.h"

#include "installer/directory_text.h"

namespace installer {

namespace {

Question g_question = Question::kNone;
Reported g_report;
std::optional<textutil::String255> g_lord_directory;
bool g_paced = true;
bool g_only_missing = false;

}  // namespace

Question CurrentQuestion() { return g_question; }
Outcome LastOutcome() { return g_report.outcome; }
const Reported& LastReport() { return g_report; }

void ResetOutcome() {
  g_question = Question::kNone;
  g_report = {};
}

void SetLordDirectoryAnswer(std::optional<textutil::String255> directory) {
  if (directory) directory = CleanDirectoryAnswer(*directory);
  g_lord_directory = std::move(directory);
}

const std::optional<textutil::String255>& LordDirectoryAnswer() { return g_lord_directory; }

void SetPacing(bool paced) { g_paced = paced; }

void SetInstallOnlyWhatIsMissing(bool only_missing) { g_only_missing = only_missing; }

namespace internal {
void Ask(Question question) { g_question = question; }
void Report(Reported report) { g_report = std::move(report); }
bool Paced() { return g_paced; }
bool InstallOnlyWhatIsMissing() { return g_only_missing; }
}  // namespace internal

}  // namespace installer
