/*
 * Builds the protocol objects that tell which selectors the server's objects and its clients'
 * objects answer. The first list given to HVProtocol::declare holds ordinary selectors and the
 * second, where there is one, the one-way ones. The selectors are plain text, so they have to
 * agree with the HV_CLASS_DEFINE tables and the perform and tellDelegates calls in QvServer.cpp.
 */
#include "toolvane/QvProtocols.h"

const HVProtocol& QvServerProtocol() {
  return HVProtocol::declare("QvServer", {"newSymbolQuery", "newIterator", "newSortOrder:", "openProject:",
                                          "openSourceFor:inProject:", "openSourceFor:inToplevelProject:",
                                          "addDelegate:", "removeDelegate:", "processIdentifier"},
                             {"shutdown:"});
}
const HVProtocol& QvProjectProtocol() {
  return HVProtocol::declare(
      "QvProject",
      {"projectName", "projectPath", "owningSuperProject", "computeProjectFlags", "loadProjectDataInBackground::",
       "isLoading", "batchQueryResults:", "evaluateQuery:", "evaluateQuery:into:", "performQuery:notifying:",
       "fileNameList", "fileNameListChangeCount", "projectFileHasChanged", "traverse:relation:",
       "referencesTo:sortBy:", "symbolsInFile:", "errorsInFile:", "symbolCount", "toplevelProject"});
}
const HVProtocol& QvSourceProtocol() {
  // A selector takes one argument per colon: symbolsEnclosingPoint:: takes a line and a column,
  // which reach the method as one array.
  return HVProtocol::declare("QvSource",
                             {"loadInBackground:", "toplevelProject", "strictFileScope", "symbolsEnclosingPoint::",
                              "baseFileName", "fileName", "lastKnownModifiedTime",
                              "fileContentsChangedTo:withModificationTime:reload:"});
}
const HVProtocol& QvScopeProtocol() {
  // These selectors are also in the project's list, so a client can put the same query to a
  // project or to a scope.
  return HVProtocol::declare("QvScope", {"batchQueryResults:", "evaluateQuery:", "evaluateQuery:into:",
                                         "performQuery:notifying:", "toplevelProject"});
}
const HVProtocol& QvSymbolQueryProtocol() {
  return HVProtocol::declare("QvSymbolQuery",
                             {"setNamePattern:", "namePattern", "setIgnoreCase:", "setNamesArePrefixes:",
                              "setAllowableSymbolTypes:", "allowableSymbolTypes", "setRelevantCodePosition:line:column:",
                              "setSortOrder:", "setRelativeClasslike:"});
}
const HVProtocol& QvIteratorProtocol() {
  return HVProtocol::declare("QvIterator", {"makeEmpty", "next", "numItems", "symbolArray"});
}
const HVProtocol& QvSortOrderProtocol() { return HVProtocol::declare("QvSymbolSortOrder", {"criteria"}); }
const HVProtocol& QvServerDelegateProtocol() {
  return HVProtocol::declare("QvServerDelegate", {},
                             {"handleConnectionDeath:", "errorFromQvServer:", "warningFromQvServer:",
                              "sourcesDidLoad:withErrors:inProject:", "projectDidLoad:withErrors:", "sourceWillLoad:"});
}
const HVProtocol& QvRequestHandlerProtocol() {
  // performQuery:notifying: answers through these, with requestResultedIn: on success and
  // requestHadError: when the query throws.
  return HVProtocol::declare("QvRequestHandler", {}, {"requestResultedIn:", "requestWasAborted", "requestHadError:"});
}
