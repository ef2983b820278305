/*
 * Keeps a column's width at or above its minimum and its title in step with the header cell, which
 * is created on demand. A width change goes on to the table's tile, if the column belongs to one,
 * so that the table's frame follows.
 */
#include "panelor/controls/HVTableColumn.h"

#include <algorithm>

#include "panelor/controls/HVTableView.h"
#include "panelor/controls/HVTextFieldCell.h"

HV_CLASS_DEFINE(HVTableColumn,
                {"setIdentifier:", HVMethodOf(&HVTableColumn::setIdentifier)},
                {"identifier", HVMethodOf(&HVTableColumn::identifier)},
                {"setWidth:", HVMethodOf(&HVTableColumn::setWidth)},
                {"setMinWidth:", HVMethodOf(&HVTableColumn::setMinWidth)},
                {"setHeaderTitle:", HVMethodOf(&HVTableColumn::setHeaderTitle)},
                {"setEditable:", HVMethodOf(&HVTableColumn::setEditable)})

HVTableColumn::HVTableColumn() : dataCell_(HVMake<HVTextFieldCell>()) {}
HVTableColumn::HVTableColumn(const std::string& identifier) : HVTableColumn() {
  identifier_ = identifier;
  header_ = identifier;
}

void HVTableColumn::setWidth(double w) {
  width_ = std::max(minWidth_, w);
  if (HVTableView* t = table_.get()) t->tile();
}
void HVTableColumn::setMinWidth(double w) {
  minWidth_ = std::max(0.0, w);
  // Raising the minimum past the present width goes through setWidth, so the table is laid out
  // again. A lower minimum leaves the width alone.
  if (width_ < minWidth_) setWidth(minWidth_);
}
void HVTableColumn::setDataCell(HVRef<HVCell> c) {
  // A null cell is ignored, because the table draws through dataCell without checking it.
  if (c) dataCell_ = std::move(c);
}

void HVTableColumn::setHeaderTitle(const std::string& t) {
  header_ = t;
  if (headerCell_) headerCell_->setStringValue(t);
}

HVCell* HVTableColumn::headerCell() {
  if (!headerCell_) {
    headerCell_ = HVMake<HVTextFieldCell>();
    headerCell_->setStringValue(header_);
  }
  return headerCell_.get();
}
