/*
 * Builds the JSON text by hand and sends it to the stream in pieces, so the output parses only
 * once End has run. Begin leaves the findings array open, Add extends it or sets a note aside, and
 * End closes it, copies the notes in and adds the last members. The counts of findings and notes
 * decide where commas and line breaks go.
 */
#include "cli/status_json.h"

#include "cli/json_text.h"
#include "textutil/cp437.h"

namespace cli {

namespace {

using setupcheck::Finding;

std::string Directory(const std::optional<JsonDirectory>& dir) {
  if (!dir) return "null";
  return "{\"dos_name\": " + JsonString(textutil::VisibleText(dir->dos_name)) +
         ", \"host_path\": " + JsonStringOrNull(textutil::VisibleHostText(dir->host_path)) +
         ", \"found\": " + (dir->found ? "true" : "false") +
         (!dir->module_program   ? ""
          : *dir->module_program ? ", \"module_program\": true"
                                 : ", \"module_program\": false") +
         "}";
}

std::string Temporaries(const JsonHead& head) {
  if (!head.temporaries) return "null";
  std::string list = "[";
  // The list starts as "[", so a size above 1 means a name is already in it and a comma is due. No
  // names give "[]", which stays distinct from null.
  for (const std::string& name : *head.temporaries)
    list += (list.size() > 1 ? ", " : "") + JsonString(textutil::VisibleText(name));
  return list + "]";
}

std::string FileOf(const Finding& finding) {
  return "{\"dos_name\": " + JsonString(setupcheck::Shown(finding.file)) +
         ", \"host_path\": " + JsonStringOrNull(setupcheck::ShownHost(finding.file_host)) + "}";
}

std::string LineOf(const Finding& finding) {
  return finding.line == 0 ? "null" : std::to_string(finding.line);
}

}  // namespace

StatusDocument::~StatusDocument() {
  // Closing a tmpfile also deletes it. The output stream stays open, as it belongs to the caller.
  if (notes_file_ != nullptr) std::fclose(notes_file_);
}

void StatusDocument::Begin(const JsonHead& head) {
  begun_ = true;
  std::fprintf(out_, "{\n  \"lord_directory\": %s,\n  \"module_directory\": %s,\n",
               Directory(head.lord).c_str(), Directory(head.module).c_str());
  if (!head.parts) {
    std::fprintf(out_, "  \"parts\": null,\n");
  } else {
    std::fprintf(out_, "  \"parts\": {");
    for (size_t i = 0; i < head.parts->size(); ++i) {
      std::fprintf(out_, "%s%s: %s", i == 0 ? "" : ", ", JsonString((*head.parts)[i].first).c_str(),
                   (*head.parts)[i].second ? "true" : "false");
    }
    std::fprintf(out_, "},\n");
  }
  std::fprintf(out_, "  \"temporaries\": %s,\n  \"findings\": [", Temporaries(head).c_str());
}

void StatusDocument::Add(const Finding& finding) {
  if (finding.kind != setupcheck::Kind::kNote) return WriteFinding(finding);
  const std::string note =
      std::string(notes_++ == 0 ? "" : ",") + "\n    {\"file\": " + FileOf(finding) +
      ", \"line\": " + LineOf(finding) + ", \"message\": " + JsonString(finding.message) + "}";
  // The count was raised while the note's text was built, so it is 1 for the first note only and
  // the file is asked for once. If that fails, the pointer stays null and this note and all later
  // ones go to memory.
  if (notes_ == 1) notes_file_ = std::tmpfile();
  if (notes_file_ != nullptr)
    std::fputs(note.c_str(), notes_file_);
  else
    notes_text_ += note;
}

void StatusDocument::WriteFinding(const Finding& finding) {
  std::fprintf(out_,
               "%s\n    {\"kind\": %s, \"file\": %s, \"line\": %s, \"dos_name\": %s, "
               "\"host_path\": %s, \"message\": %s}",
               findings_++ == 0 ? "" : ",", JsonString(setupcheck::KindName(finding.kind)).c_str(),
               FileOf(finding).c_str(), LineOf(finding).c_str(),
               JsonStringOrNull(setupcheck::ShownCut(finding.dos_name)).c_str(),
               JsonStringOrNull(setupcheck::ShownCutHost(finding.host_path)).c_str(),
               JsonString(finding.message).c_str());
}

void StatusDocument::WriteNotes() {
  std::fprintf(out_, "%s],\n  \"notes\": [", findings_ == 0 ? "" : "\n  ");
  if (notes_file_ != nullptr) {
    // Going from writing to reading on one stream needs a reposition, and the copy must start at
    // the first note.
    std::rewind(notes_file_);
    char block[8192];
    for (size_t got; (got = std::fread(block, 1, sizeof block, notes_file_)) > 0;)
      std::fwrite(block, 1, got, out_);
  }
  std::fputs(notes_text_.c_str(), out_);
  std::fprintf(out_, "%s],\n", notes_ == 0 ? "" : "\n  ");
}

void StatusDocument::End(const std::string& status, int exit_code, const std::string& error,
                         int dos_error) {
  if (ended_) return;
  ended_ = true;
  // An error stop can come before the head was written; an empty head then supplies the opening
  // members as null, so the document keeps its shape.
  if (!begun_) Begin({});
  WriteNotes();
  std::fprintf(out_, "  \"status\": %s,\n", JsonString(status).c_str());
  if (!error.empty() || dos_error != 0) {
    std::fprintf(out_, "  \"error\": {\"dos_error\": %d, \"message\": %s},\n", dos_error,
                 JsonString(error).c_str());
  }
  std::fprintf(out_, "  \"exit_code\": %d\n}\n", exit_code);
  std::fflush(out_);
}

}  // namespace cli
