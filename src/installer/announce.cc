#include "installer/announce.h"

#include <string>

#include "dosfiles/text_file.h"
#include "installer/file_steps.h"
#include "installer/module_files.h"

namespace installer {
namespace {

namespace df = dosfiles;

const internal::Lines kNewsItem = {
    "  `0The NEW Dragon's Zembrel is now open!",
    "  `0Come visit and purchase your ticket today in `0Other Places",
    "                                `2-`0=`2-`0=`2-`0=`2-",
};

// The bar conversation is nine messages of two lines, oldest first; the new
// message pushes the oldest one out.
constexpr int kDroppedLines = 2;
constexpr int kKeptLines = 16;
constexpr const char* kBarMessage[] = {
    "  `%Barak:",
    "  `0Hey `#Violet`0... You feeling Lucky today?",
};

// The news file is LORD's to create; it is only added to. When whether it
// is there cannot be told (an I/O error, say), the announcement stops, as
// any failed file step does: only a file that is not there is left out.
void AddNewsItem(const std::string& news_name) {
  if (!internal::FileIsThere(news_name)) return;
  df::TextFileRecord news;
  internal::AppendLines(news, news_name, kNewsItem);
}

// Drops the oldest message and adds the new one. Lines pass through whole,
// however long, part by part; reading past the end gives empty lines.
void RotateConversation(df::TextFileRecord& reader, df::TextFileRecord& writer) {
  for (int i = 0; i < kDroppedLines; ++i) internal::SkipLineRestOf(reader);
  for (int i = 0; i < kKeptLines; ++i) internal::CopyLineTo(reader, writer);
  for (const char* message_line : kBarMessage) internal::WriteLineTo(writer, message_line);
}

// Writes the new conversation to `temporary_name` and puts it in the bar
// file's place in one step, so the bar file is always whole; when LORD
// rewrites the bar file meanwhile, the message is pushed into its new text.
void PushBarMessage(const std::string& bar_name, const std::string& temporary_name) {
  if (!internal::FileIsThere(bar_name)) return;
  df::TextFileRecord bar;
  df::TextFileRecord copy;
  // The conversation is taken whole: the new message depends on where the
  // file ends, so a change after the copy is made again from the start.
  internal::RewriteThroughCopy(bar_name, temporary_name, bar, copy, false,
                               [](df::TextFileRecord& reader, df::TextFileRecord& writer, bool) {
                                 RotateConversation(reader, writer);
                               });
}

}  // namespace

void AnnounceModule(const textutil::String255& host_dir) {
  // The news and the bar go together: a bar file that may not be replaced
  // stops the announcement before the news item is added.
  const std::string bar = host_dir + kBarName;
  if (internal::FileIsThere(bar)) internal::RefuseUnlessReplaceable(bar);
  AddNewsItem(host_dir + kNewsName);
  PushBarMessage(bar, host_dir + kBarCopy);
}

}  // namespace installer
