// What find asks of the open documents: the text view of a file's
// document, opened when asked. The application answers it through its
// document table; tests answer it with texts of their own.
#pragma once

#include <string>

class GenericText;

class FindDocuments {
 public:
  virtual ~FindDocuments() = default;
  // The most recent view of the file's document; with `open`, the file is
  // opened when it is not. Null when there is none or it cannot be opened.
  virtual GenericText* textViewForFile(const std::string& path, bool open) = 0;
};
