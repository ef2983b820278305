#include "editor/SymbolBrowserCell.h"

#include "editor/EditBrowserCell.h"
#include "plinthar/HVSelector.h"

HV_CLASS_DEFINE(SymbolBrowserCell)

SymbolBrowserCell::SymbolBrowserCell() {
  // The shared title cell of the file rows exists, as it was configured.
  (void)EditBrowserCell::nameCell();
}

void SymbolBrowserCell::setSymbol(HVObject* symbol) {
  symbol_ = symbol;
  std::string name;
  if (symbol && symbol->respondsToSelector(HVSelector("symbolName")))
    name = symbol->perform(HVSelector("symbolName")).stringValue();
  setStringValue(name);
  setLoaded(true);
}
