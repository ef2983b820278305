/*
 * Asks the source for the symbols around a point and answers the name of the first class, category
 * or protocol, or of its superclass. Failures of the server end in an empty string, not an
 * exception.
 */
#include "find/EnclosingClass.h"

#include "plinthar/HVClass.h"
#include "plinthar/HVException.h"
#include "plinthar/HVSelector.h"
#include "toolvane/QvSymbolInfo.h"
#include "toolvane/QvSymbolKind.h"

std::string getClassnameForPosition(HVObject* source, int line, int column, bool doSuper) {
  if (!source) return "";
  HVValue enclosing;
  HVRef<HVObject> project;
  try {
    enclosing = source->perform("symbolsEnclosingPoint::", HVValue::makeArray({line, column}));
    if (doSuper) project = source->perform("toplevelProject").object();
  } catch (const HVException&) {
    return "";
  }
  if (!enclosing.isArray()) return "";
  for (const HVValue& v : enclosing.array()) {
    const QvSymbolInfo s = QvSymbolInfo::fromValue(v);
    if (s.kind() != QvKind::Class && s.kind() != QvKind::Category && s.kind() != QvKind::Protocol) continue;
    if (!doSuper) return s.name;
    // A symbol without a superclass, or a failed query, does not end the search: the next
    // enclosing symbol is tried. Without a project the loop finds nothing and "" is returned.
    try {
      const HVValue up = project ? project->perform("traverse:relation:", HVValue::makeArray({s.id, QvKind::Superclass}))
                                 : HVValue();
      if (up.isArray() && !up.array().empty()) return QvSymbolInfo::fromValue(up.array().front()).name;
    } catch (const HVException&) {
    }
  }
  return "";
}
