#include <string>

#include "console/run_error.h"
#include "dosfiles/shared_driver.h"
#include "dosfiles/text_file.h"
#include "installer/host_files.h"
#include "installer/installer.h"

namespace installer {
namespace {

namespace df = dosfiles;

constexpr const char* kNewsItem[] = {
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

void WriteLineChecked(df::TextFileRecord& file, std::string_view text) {
  df::WriteLine(file, text);
  console::CheckIo();
}

// The news file is LORD's to create; it is only added to.
void AddNewsItem(const std::string& news_name) {
  if (!df::FileIsPresent(news_name)) return;
  df::TextFileRecord news;
  df::Assign(news, news_name);
  df::Append(news);
  console::CheckIo();
  for (const char* line : kNewsItem) WriteLineChecked(news, line);
  df::Close(news);
  console::CheckIo();
}

// Writes the new conversation to `temporary_name` and puts it in the bar
// file's place in one step, so the bar file is always whole; when LORD
// rewrites the bar file meanwhile, the message is pushed into its new text.
// Lines pass through whole, however long; reading past the end gives empty
// lines.
void PushBarMessage(const std::string& bar_name, const std::string& temporary_name) {
  if (!df::FileIsPresent(bar_name)) return;
  df::TextFileRecord bar;
  df::TextFileRecord copy;
  // The conversation is taken whole: the new message depends on where the
  // file ends, so a change after the copy is made again from the start.
  internal::RewriteThroughCopy(bar_name, temporary_name, bar, copy, false,
                               [](df::TextFileRecord& reader, df::TextFileRecord& writer, bool) {
    std::string line;
    for (int i = 0; i < kDroppedLines; ++i) {
      df::ReadLine(reader, &line);
      console::CheckIo();
    }
    for (int i = 0; i < kKeptLines; ++i) {
      df::ReadLine(reader, &line);
      console::CheckIo();
      WriteLineChecked(writer, line);
    }
    for (const char* message_line : kBarMessage) WriteLineChecked(writer, message_line);
  });
}

}  // namespace

void AnnounceModule() {
  const String255& host_dir = Installer().host_dir;
  AddNewsItem(host_dir + "LOGNOW.TXT");
  PushBarMessage(host_dir + "Bar.txt", host_dir + "BAR1.BAK");
}

}  // namespace installer
