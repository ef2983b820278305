// Find and replace inside one text view (any GenericText): find next and
// previous with wrap and whole words, regular expressions, replace, replace
// all (in the whole text or the selection) as one undo step, and the
// incremental steps of C-s / C-r. The view keeps the state of the current
// series of finds (its first match, the last match and settings), used to
// recognise a repeated search and to tink when it has gone all the way round.
#pragma once

#include <string>

class FindOptions;
class GenericText;
class IsearchFindOptions;

// Plain (the view's own) or regular-expression search from the selection.
// An invalid expression shows the compiler's message and answers false.
bool findTextInView(GenericText& t, const std::string& text, bool ignoreCase, bool backwards, bool wrap,
                    bool regularExpression);
// Method-name search in a code view (false in any other view): the next
// message expression or method definition line whose selector is the
// options' find string, selected from its "[" or "-"/"+" to the end of its
// last keyword. Runs only while the selection lies inside the text (not at
// its first or last character).
bool findMethodInView(GenericText& t, FindOptions& options, bool backwards);
// The selection is not empty and has word delimiters (or the text's ends) around it.
bool isWordSelected(GenericText& t);

bool findNextNonIncremental(GenericText& t, FindOptions& options);
bool findPreviousNonIncremental(GenericText& t, FindOptions& options);
bool findNonIncremental(GenericText& t, FindOptions& options, bool backwards);

// Replaces the selection with the options' replacement and selects it.
bool replaceInView(GenericText& t, FindOptions& options);
bool replaceAndFind(GenericText& t, FindOptions& options);
// Every match from the start of the text, or only those inside the
// selection; one undo reverts them all. Answers the count.
int replaceEach(GenericText& t, FindOptions& options);
int replaceEachInSelection(GenericText& t, FindOptions& options);

bool findNextIncremental(GenericText& t, IsearchFindOptions& options);
bool findPrevIncremental(GenericText& t, IsearchFindOptions& options);
