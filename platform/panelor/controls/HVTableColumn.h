// HVTableColumn: one column of a table view: an identifier the data source
// knows it by, a width, a header title and the data cell that draws (and
// edits) each row's value.
#pragma once

#include <string>

#include "panelor/controls/HVCell.h"

class HVTableView;

class HVTableColumn : public HVObject {
  HV_CLASS(HVTableColumn, HVObject)
 public:
  HVTableColumn();
  explicit HVTableColumn(const std::string& identifier);

  const std::string& identifier() const { return identifier_; }
  void setIdentifier(const std::string& i) { identifier_ = i; }
  double width() const { return width_; }
  void setWidth(double w);
  double minWidth() const { return minWidth_; }
  void setMinWidth(double w);
  const std::string& headerTitle() const { return header_; }
  void setHeaderTitle(const std::string& t);
  // The cell that holds the header title and its font (made on first use).
  HVCell* headerCell();
  HVCell* dataCell() const { return dataCell_.get(); }
  void setDataCell(HVRef<HVCell> c);
  bool isEditable() const { return editable_; }
  void setEditable(bool f) { editable_ = f; }
  HVTableView* tableView() const { return table_.get(); }
  void setTableView(HVTableView* t) { table_ = t; }

 private:
  std::string identifier_;
  double width_ = 100, minWidth_ = 10;
  std::string header_;
  HVRef<HVCell> dataCell_;
  HVRef<HVCell> headerCell_;
  bool editable_ = true;
  HVWeak<HVTableView> table_;
};
