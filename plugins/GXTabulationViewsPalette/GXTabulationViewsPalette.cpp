/*
 * Gives the column headers of a palette's sample table a 12-point bold font. The table is reached
 * through its scroll view, so that has to be set before finishInstantiate runs; the browser is
 * only held.
 */
#include "plugins/GXTabulationViewsPalette/GXTabulationViewsPalette.h"

#include "dps/HVFont.h"
#include "panelor/controls/HVTableColumn.h"
#include "panelor/controls/HVTableView.h"

HV_CLASS_DEFINE(GXTabulationViewsPalette,
                {"finishInstantiate", HVMethodOf(&GXTabulationViewsPalette::finishInstantiate)},
                {"setBrowser:", HVMethodOf(&GXTabulationViewsPalette::setBrowser)},
                {"setTableViewScrollView:", HVMethodOf(&GXTabulationViewsPalette::setTableViewScrollView)},
                {"browser", HVMethodOf(&GXTabulationViewsPalette::browser)},
                {"tableViewScrollView", HVMethodOf(&GXTabulationViewsPalette::tableViewScrollView)})

void GXTabulationViewsPalette::finishInstantiate() {
  // A missing scroll view and a document view that is no table both give null, and then nothing is
  // changed.
  auto* table = tableViewScrollView_ ? dynamic_cast<HVTableView*>(tableViewScrollView_->documentView()) : nullptr;
  if (!table) return;
  HVRef<HVFont> bold = HVFont::fontWithName("Helvetica-Bold", 12.0);
  for (const HVRef<HVTableColumn>& column : table->tableColumns()) column->headerCell()->setFont(bold);
}
