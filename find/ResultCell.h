// ResultCell: one row of a result list: a file's header row or a result
// row, with its bracket group in the left margin. Holds its result (the
// result stays alive while the row shows it).
#pragma once

#include "core/services/BWQueryServices.h"
#include "panelor/controls/HVCell.h"

class ResultCell : public HVCell {
  HV_CLASS(ResultCell, HVCell)
 public:
  enum Group { None = 0, First = 1, Inside = 2, Last = 3 };

  void setResult(QueryResult* result, bool isHeader);
  QueryResult* result() const { return result_.get(); }
  bool isHeader() const { return isHeader_; }
  int group() const { return group_; }
  void setGroup(int g) { group_ = g; }

  // A header row answers the file's display name, line 0, no error.
  std::string text() const;
  int line() const { return isHeader_ || !result_ ? 0 : result_->line(); }
  bool isError() const { return !isHeader_ && result_ && result_->isError(); }

  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;
  void highlight(bool flag, const HVRect& frame, HVView* view) override;

  // The row background.
  static HVColor yellowColor();

 private:
  HVRef<QueryResult> result_;
  bool isHeader_ = false;
  int group_ = None;
};
