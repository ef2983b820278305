// FindResult: one match of a textual or regular-expression find as a row of
// the result list (the match's data is a FindMatch). It replaces its match
// in the editor after checking that the match is still where the edits
// since the find have moved it.
#pragma once

#include "core/services/BWQueryServices.h"
#include "plinthar/HVClass.h"
#include "find/FindMatch.h"

class FindDocuments;
class GenericText;
class TextMatcher;

class FindResult : public QueryResult,
                   public QueryResultHighlight,
                   public QueryResultCharacterPosition,
                   public ReplaceableFindResult {
  HV_CLASS(FindResult, HVObject)
 public:
  FindResult() = default;
  explicit FindResult(FindMatch m) : match_(std::move(m)) {}
  const FindMatch& match() const { return match_; }

  std::string text() const override { return match_.text; }
  std::string file() const override { return match_.fileName; }
  int line() const override { return match_.line; }
  std::string fileDisplayName() const override { return match_.fileDisplayName(); }
  int internalFileTime() const override { return match_.internalFileTime; }
  long externalFileTime() const override { return match_.externalFileTime; }
  bool isSameSectionAs(const QueryResult& o) const override { return o.file() == file(); }
  bool isSamePlaceAs(const QueryResult& o) const override { return o.file() == file() && o.line() == line(); }
  std::vector<std::pair<long, long>> highlightPositions() const override {
    return {{match_.startPositionInLine, match_.length}};
  }
  long startPosition() const override { return match_.startPosition; }
  long length() const override { return match_.length; }

  // The find passed is a Find; replaced only when the text now at the
  // mapped place still matches (a message says why not otherwise).
  bool replaceWithText(const std::string& replacement, Query& find) override;
  bool replaceWithText(const std::string& replacement, const TextMatcher& matcher, FindDocuments& documents);

  // \1..\9 group n of the match, \& the whole match, \x the byte x; a
  // group the match does not have inserts nothing.
  static std::u16string substituteReplacementString(const std::u16string& replacement, std::u16string_view matchText,
                                                    const std::vector<std::pair<long, long>>& groups);

 private:
  FindMatch match_;
};
