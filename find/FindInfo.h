// The settings a find is made from (the Find panel's, at the moment the
// user starts it).
#pragma once

#include <string>

struct FindInfo {
  std::string findText, replaceText;
  bool searchProjects = true, searchSubprojects = true, searchDirectories = false, searchSubdirectories = false;
  bool searchClasses = true, searchHeaders = true, searchOthers = true, searchIPaths = false;
  bool searchCurrentFile = false;
  bool ignoreCase = false, regularExpression = false, wholeWord = false, methodSearch = false;
  std::string exclusions, inclusions;
  // Directories searched (relative ones to the project's) with searchDirectories.
  std::string directories;
};

// The panel that runs a find, as the find sees it.
class FindOwner {
 public:
  virtual ~FindOwner() = default;
  virtual void finishAsynchronousFind() = 0;
  virtual void findFailed() {}
  virtual void setCurrentSearchFile(const std::string& path) {}
  // Runs the find again (the replace-all alert's "Re-execute the search").
  virtual void findAllWith(class Find* find) {}
  // The references of a result's symbol (language-based finds).
  virtual void showRefsForResult(class QueryResult* result) {}
};
