// SymbolBrowserCell: a row of the browser's symbol column showing one symbol
// of the index server (any object answering "symbolName"; not kept).
#pragma once

#include <string>

#include "panelor/controls/HVBrowserCell.h"
#include "plinthar/HVClass.h"

class SymbolBrowserCell : public HVBrowserCell {
  HV_CLASS(SymbolBrowserCell, HVBrowserCell)
 public:
  SymbolBrowserCell();
  // Keeps a weak reference, takes the symbol's name as title, marks the row loaded.
  void setSymbol(HVObject* symbol);
  HVObject* symbol() const { return symbol_.get(); }

 private:
  HVWeak<HVObject> symbol_;
};
