#include "installer/outcome.h"

#include "installer/installer.h"

namespace installer {

namespace {

Question g_question = Question::kNone;
Outcome g_outcome = Outcome::kNone;
std::optional<textutil::String255> g_lord_directory;
bool g_paced = true;

}  // namespace

Question CurrentQuestion() { return g_question; }
Outcome LastOutcome() { return g_outcome; }

void ResetOutcome() {
  g_question = Question::kNone;
  g_outcome = Outcome::kNone;
}

void SetLordDirectoryAnswer(std::optional<textutil::String255> directory) {
  if (directory) directory = internal::CleanDirectoryAnswer(*directory);
  g_lord_directory = std::move(directory);
}

const std::optional<textutil::String255>& LordDirectoryAnswer() { return g_lord_directory; }

void SetPacing(bool paced) { g_paced = paced; }

namespace internal {
void Ask(Question question) { g_question = question; }
void Report(Outcome outcome) { g_outcome = outcome; }
bool Paced() { return g_paced; }
}  // namespace internal

}  // namespace installer
