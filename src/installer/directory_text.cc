/*
 * Brings a LORD directory into the form the installer keeps, so that a file name can be appended
 * directly.
 */
#include "installer/directory_text.h"

#include <algorithm>

#include "textutil/text_helpers.h"

namespace installer {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string WithEndingBackslash(std::string_view directory) {
  std::string meant(directory);
  // "C:" becomes "C:\"; an empty text ends up as "\" below.
  if (meant.size() >= 2 && meant[1] == ':' && (meant.size() == 2 || !IsSeparator(meant[2])))
    meant = meant.substr(0, 2) + '\\' + meant.substr(2);
  if (meant.empty() || !IsSeparator(meant.back())) meant += '\\';
  return meant;
}

// A closing "/" still counts as lacking, and an empty text does not.
bool LacksEndingBackslash(std::string_view directory) {
  return !directory.empty() && directory.back() != '\\';
}

textutil::String255 CleanDirectoryAnswer(const textutil::String255& typed) {
  std::string text = textutil::TrimSpaces(textutil::UpperText(typed)).str();
  std::replace(text.begin(), text.end(), '/', '\\');
  return textutil::String255(text);
}

}  // namespace installer
