/*
 * Drives an HVTableView inside a scroll view with injected clicks and keys, and checks what it
 * asks of its data source and delegate. People plays both parts: it supplies 100 rows, records the
 * rows asked for, the values written back and the fonts drawn, and can refuse a selection or an
 * edit. The fixture wires the table to People and to the recorder, which collects the actions
 * sent. Tests that change the names call reloadData afterwards, because the table keeps its own
 * row count.
 */
#include <gtest/gtest.h>

#include <set>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTableView.h"
#include "plinthar/HVString.h"

namespace {
class People : public HVObject, public HVTableDataSource, public HVTableViewDelegate {
  HV_CLASS(People, HVObject)
 public:
  std::vector<std::string> names, ages;
  int countCalls = 0;
  std::set<int> rowsAsked;
  std::vector<std::string> sets;
  HVRef<HVImage> icon = HVMake<HVImage>(HVSize{12, 12});
  HVRef<HVFont> bold = HVFont::fontWithName("Helvetica-Bold", 12);
  std::vector<std::string> fontsSeen;
  // No row has the index -1, so nothing is refused until a test sets this.
  int refuseRow = -1;

  People() {
    for (int i = 0; i < 100; ++i) names.push_back("name" + std::to_string(i)), ages.push_back(std::to_string(20 + i));
  }
  int numberOfRowsInTableView(HVTableView*) override {
    ++countCalls;
    return static_cast<int>(names.size());
  }
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn* c, int row) override {
    rowsAsked.insert(row);
    if (c->identifier() == "icon") return HVValue(icon);
    return HVValue(c->identifier() == "name" ? names[static_cast<std::size_t>(row)] : ages[static_cast<std::size_t>(row)]);
  }
  void tableViewSetObjectValue(HVTableView*, const HVValue& v, HVTableColumn* c, int row) override {
    // Each write is logged as column, row and value, such as "name 2 name2X", but only names are
    // stored back.
    sets.push_back(c->identifier() + " " + std::to_string(row) + " " + v.stringValue());
    if (c->identifier() == "name") names[static_cast<std::size_t>(row)] = v.stringValue();
  }
  void tableViewWillDisplayCell(HVTableView*, HVCell* cell, HVTableColumn* c, int row) override {
    // Even rows are deliberately left untouched here: the table itself has to put the normal font
    // back after a bold row.
    if (row % 2) cell->setFont(bold);
    // Recording one column only gives one entry for each row drawn, so neighbouring entries can be
    // compared as neighbouring rows.
    if (c->identifier() == "name") fontsSeen.push_back(cell->font()->fontName());
  }
  bool tableViewShouldSelectRow(HVTableView*, int row) override { return row != refuseRow; }
  bool tableViewShouldEditTableColumn(HVTableView*, HVTableColumn* c, int) override { return c->identifier() != "age"; }
};
}  // namespace

HV_CLASS_DEFINE(People)

class TableViewTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    people = HVMake<People>();
    scroll = HVMake<HVScrollView>(HVMakeRect(10, 10, 300, 100));
    scroll->setHasVerticalScroller(true);
    table = HVMake<HVTableView>(HVMakeRect(0, 0, 280, 100));
    for (const char* id : {"icon", "name", "age"}) {
      auto c = HVMake<HVTableColumn>(id);
      c->setWidth(std::string(id) == "icon" ? 17 : 100);
      // This cell is given no type; it becomes an image cell through the HVImage values of the
      // data source, which PerRowFontsAndImageCells checks.
      if (std::string(id) == "icon") c->setDataCell(HVMake<HVCell>());
      table->addTableColumn(c);
    }
    table->setDataSource(people.get());
    table->setDelegate(people.get());
    table->setTarget(recorder.get());
    table->setAction("clicked:");
    table->setDoubleAction("doubleClicked:");
    scroll->setDocumentView(table);
    window->contentView()->addSubview(scroll);
  }
  // Gives the middle of a cell in the coordinates that click() takes. The frame is read at the
  // time of the call, so scrolling or removing a column beforehand is taken into account.
  HVPoint cellPoint(int column, int row) {
    HVRect f = table->frameOfCellAtColumnRow(column, row);
    return table->convertPointToView({HVMidX(f), HVMidY(f)}, nullptr);
  }
  HVRef<People> people;
  HVRef<HVScrollView> scroll;
  HVRef<HVTableView> table;
};

TEST_F(TableViewTest, AsksTheDataSourceOnlyForTheRowsItShows) {
  // Setting up the table may already have asked for the count; only calls from here on matter.
  people->countCalls = 0;
  window->display();
  EXPECT_EQ(people->countCalls, 0);  // the count is kept until reloadData
  ASSERT_FALSE(people->rowsAsked.empty());
  EXPECT_EQ(*people->rowsAsked.begin(), 0);
  // Rows 0 to 5 cover the 100 visible points, as row 5 starts at 95; the bound of 6 leaves one row
  // to spare.
  EXPECT_LE(*people->rowsAsked.rbegin(), 6);  // 100 points at 19 per row
  EXPECT_EQ(table->frame().size.height, 100 * 19);
  table->scrollRowToVisible(80);
  // Forgets the rows of the first display, so that row 10 would show up only if it were asked for
  // again after scrolling.
  people->rowsAsked.clear();
  window->display();
  EXPECT_TRUE(people->rowsAsked.count(80));
  EXPECT_FALSE(people->rowsAsked.count(10));
  people->names.resize(3);
  table->reloadData();
  EXPECT_EQ(people->countCalls, 1);
  EXPECT_EQ(table->numberOfRows(), 3);
}

TEST_F(TableViewTest, ColumnsByIdentifierAndGeometry) {
  EXPECT_EQ(table->columnWithIdentifier("age"), 2);
  EXPECT_EQ(table->tableColumnWithIdentifier("name")->width(), 100);
  EXPECT_FALSE(table->tableColumnWithIdentifier("nope"));
  // Two rows of 19 points end at 38 and the cell starts 1 point further in, 17 high. Its x of 21.5
  // is the icon column's 17 plus 4.5 points of spacing.
  EXPECT_EQ(table->frameOfCellAtColumnRow(1, 2), HVMakeRect(21.5, 39, 100, 17));
  EXPECT_EQ(table->columnAtPoint({25, 5}), 1);
  EXPECT_EQ(table->columnAtPoint({500, 5}), -1);
  EXPECT_EQ(table->rowAtPoint({25, 39}), 2);
  table->removeTableColumn(table->tableColumnWithIdentifier("icon"));
  EXPECT_EQ(table->columnWithIdentifier("age"), 1);
}

TEST_F(TableViewTest, SelectionByClickShiftCommandAndDelegate) {
  // The plain click sets the row from which the shift-click extends, here 1 to 4; the
  // command-click then takes row 2 out alone.
  click(cellPoint(1, 1));
  click(cellPoint(1, 4), HVShiftKeyMask);
  EXPECT_EQ(table->selectedRows(), (std::vector<int>{1, 2, 3, 4}));
  click(cellPoint(1, 2), HVCommandKeyMask);
  EXPECT_EQ(table->selectedRows(), (std::vector<int>{1, 3, 4}));
  people->refuseRow = 0;
  click(cellPoint(1, 0));
  EXPECT_EQ(table->selectedRows(), (std::vector<int>{1, 3, 4}));  // refused: unchanged
  table->setAllowsMultipleSelection(false);
  click(cellPoint(1, 2));
  // With multiple selection off, shift no longer extends: row 4 replaces row 2.
  click(cellPoint(1, 4), HVShiftKeyMask);
  EXPECT_EQ(table->selectedRows(), (std::vector<int>{4}));
  server_->injectKeyDown(HVStringFromCharacter(HVUpArrowFunctionKey), HVFunctionKeyMask | HVNumericPadKeyMask);
  app_->run();
  EXPECT_EQ(table->selectedRow(), 3);
  EXPECT_EQ(recorder->actions.size(), 7u);  // six clicks (the refused one too) and the arrow
  // Rows that go away leave the selection.
  people->names.resize(2);
  table->reloadData();
  EXPECT_EQ(table->numberOfSelectedRows(), 0);
}

TEST_F(TableViewTest, DoubleClickEditsInPlaceOrSendsTheDoubleAction) {
  // No modifier keys and a click count of 2.
  click(cellPoint(1, 2), 0, 2);
  ASSERT_TRUE(table->currentEditor());
  EXPECT_EQ(table->editedRow(), 2);
  EXPECT_EQ(HVUTF8FromUTF16(table->currentEditor()->string()), "name2");
  // The expected "name2X" means that typing adds to the old text here and does not replace it.
  server_->injectKeyDown("X");
  server_->injectKeyDown("\r");
  app_->run();
  EXPECT_FALSE(table->currentEditor());
  // The data source gets one write when Return ends the edit, not one for each key.
  EXPECT_EQ(people->sets, (std::vector<std::string>{"name 2 name2X"}));
  EXPECT_EQ(window->firstResponder(), table.get());
  // The delegate refuses to edit ages: the double action goes instead.
  click(cellPoint(2, 3), 0, 2);
  EXPECT_FALSE(table->currentEditor());
  EXPECT_EQ(recorder->actions.back(), "doubleClicked:");
  EXPECT_EQ(table->clickedRow(), 3);
}

TEST_F(TableViewTest, PerRowFontsAndImageCells) {
  window->display();
  ASSERT_GE(people->fontsSeen.size(), 2u);
  // Odd rows bold, and the bold does not leak into the even row after it.
  EXPECT_NE(people->fontsSeen[0], people->fontsSeen[1]);
  EXPECT_EQ(people->fontsSeen[0], people->fontsSeen[2]);
  // The column's cell still holds what the last display put into it, so its type and image can be
  // read after drawing.
  HVCell* icon = table->tableColumnWithIdentifier("icon")->dataCell();
  EXPECT_EQ(icon->type(), HVCellType::Image);
  EXPECT_EQ(icon->image(), people->icon);
}
