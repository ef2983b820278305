/*
 * Makes a text view a prompt in which a space completes a file name. insertText sends complete:,
 * which the method table leads to completeFile and so to the inherited doCompletion1. That comes
 * back through loadFileAlternativesWhichMatch, where mode_ chooses between the directory path_ and
 * the open-files source.
 */
#include "editor/FileNameText.h"

#include "editor/FileNameCompletion.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(FileNameText, {"complete:", HVMethodOf(&FileNameText::completeFile)},
                {"doCompletionWide:", HVMethodOf(&FileNameText::completeFileWide)},
                {"showAllCompletions:", HVMethodOf(&FileNameText::showAllFileCompletions)})

FileNameText::FileNameText() { setUpField(); }
FileNameText::FileNameText(const HVRect& frame) : GenericText(frame) { setUpField(); }

void FileNameText::setUpField() { setFieldEditor(true); }

bool FileNameText::setPath(const std::string& path) {
  path_ = path.empty() ? std::string("/") : path;
  if (path_.back() != '/') path_.push_back('/');
  return true;
}

void FileNameText::insertText(const std::string& text) {
  std::size_t space = text.find(' ');
  if (space == std::string::npos) return GenericText::insertText(text);
  // "\ " is an escaped space of a name, typed on purpose.
  long p = getSelectionStartPos();
  if (space == 0 && p > 0 && getCharacterAtPosition(p - 1) == '\\') return GenericText::insertText(text);
  // The part before the space must be in the text first, since completion reads the name back from
  // there.
  if (space > 0) GenericText::insertText(text.substr(0, space));
  doCommandBySelector(HVSelector("complete:"));
}

void FileNameText::completeFile(HVObject*) { doCompletion1(1, true, false); }
// Wide adds no candidates for file names; it makes an empty result beep with a message naming the
// prefix.
void FileNameText::completeFileWide(HVObject*) { doCompletion1(1, true, true); }
void FileNameText::showAllFileCompletions(HVObject*) { doCompletion1(3, true, false); }

void FileNameText::loadFileAlternativesWhichMatch(const std::u16string& name, CompletionTable& table,
                                                  GenericText* sender, bool wide) {
  // Modes 1 and 2 without a source leave the table empty, so the completion finds nothing.
  if (mode_ == 0)
    FileNameCompletion::addFileAlternatives(name, {path_}, table);
  else if ((mode_ == 1 || mode_ == 2) && openFiles_)
    openFiles_(name, table, mode_);
}
