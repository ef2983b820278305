// SymbolDocumentation: an Alternate-click on a row of a definitions or
// references find shows the reference documentation of the row's symbol,
// looked up by the front project window (Editor::showDocFor). A symbol
// without documentation, or a click with no project window, beeps.
#pragma once

class QueryResult;

class SymbolDocumentation {
 public:
  // Shows the documentation of the result's symbol; false, after a beep,
  // when the result is not a symbol or nothing was shown.
  static bool showForResult(QueryResult* result);
};
