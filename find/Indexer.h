// Indexer: the project window's tool panel for the project index. Its
// buttons index the project or the window's file and purge the indices;
// it shows what the index server is doing and lists the errors and
// warnings indexing found (IndexerMessages), each row opening its file at
// the place. The window passes the server's progress on through
// BWIndexerPanel.
#pragma once

#include <memory>
#include <string>

#include "core/services/BWIndexLinkServices.h"
#include "core/services/BWQueryServices.h"
#include "find/IndexerMessages.h"
#include "find/QueryViewer.h"
#include "projects/ProjectTool.h"

class HVButton;
class HVMenuItem;
class HVPanel;
class HVTextField;

// One message of the list.
class IndexerRow : public QueryResult, public QueryResultLineColumnPosition {
  HV_CLASS(IndexerRow, HVObject)
 public:
  IndexerRow() = default;
  explicit IndexerRow(IndexerMsgInfo m) : info_(std::move(m)) {}
  const IndexerMsgInfo& info() const { return info_; }
  std::string text() const override { return info_.text; }
  std::string file() const override { return info_.file; }
  int line() const override { return info_.line(); }
  bool isError() const override { return info_.isError(); }
  std::string fileDisplayName() const override { return info_.fileDisplayName(); }
  int internalFileTime() const override { return static_cast<int>(info_.internalFileTime); }
  long externalFileTime() const override { return static_cast<long>(info_.externalFileTime); }
  bool isSameSectionAs(const QueryResult& o) const override { return o.file() == file(); }
  bool isSamePlaceAs(const QueryResult& o) const override { return o.file() == file() && o.line() == line(); }
  // Columns of the list count from 0, the messages' from 1.
  int startLine() const override { return info_.startLine; }
  int startColumn() const override { return info_.startColumn > 0 ? info_.startColumn - 1 : 0; }
  int endLine() const override { return info_.endLine > 0 ? info_.endLine : info_.startLine; }
  int endColumn() const override { return info_.endColumn > 0 ? info_.endColumn - 1 : startColumn(); }

 private:
  IndexerMsgInfo info_;
};

// The messages as a query of the result list.
class IndexerQuery : public Query {
  HV_CLASS(IndexerQuery, HVObject)
 public:
  IndexerQuery();
  IndexerMessages& messages() { return messages_; }
  // The rows again, from the messages.
  void reload();
  int numResults() const override { return static_cast<int>(rows_.size()); }
  std::string searchText() const override { return ""; }
  QueryResult* resultAt(int index) const override;
  void clear() override {}
  void execute() override {}
  void stop() override {}
  void setObserver(QueryObserver* observer) override;
  void resultWasSelected(QueryResult*, unsigned) override {}
  QueryResult* selectedResult() const override { return nullptr; }

 private:
  IndexerMessages messages_;
  std::vector<HVRef<IndexerRow>> rows_;
  QueryObserver* observer_ = nullptr;
};

class Indexer : public ProjectTool, public QueryViewerDelegate, public BWIndexerPanel {
  HV_CLASS(Indexer, ProjectTool)
 public:
  enum Flags { IndexingFile = 1, IndexingProject = 2 };
  Indexer();
  ~Indexer() override;
  void setProjectEditor(ProjectEditor* editor) override;

  HVPanel* panel() const { return window_.get(); }
  QueryViewer* queryViewer() const { return viewer_.get(); }
  IndexerQuery* query() const { return query_.get(); }
  HVButton* indexProjectButton() const { return indexProject_.get(); }
  HVButton* indexFileButton() const { return indexFile_.get(); }
  HVButton* purgeButton() const { return purge_.get(); }
  std::string targetText() const;
  std::string doingText() const;
  std::string errorsText() const;
  std::string warningsText() const;
  int flags() const { return flags_; }

  // Buttons.
  void indexProject(HVObject* sender);
  void indexFile(HVObject* sender);
  void purgeIndices(HVObject* sender);
  void doing(const std::string& activity, const std::string& fileName);
  // The Project menu's entries: a click on the project, file or purge
  // button, and whether an entry may be chosen now (the project entry is
  // retitled "Index Project" or "Index Subproject" for the selected project).
  void indexSubprojectCommand();
  void indexFileCommand();
  void purgeIndicesCommand();
  enum Command { IndexSubproject, IndexFile, PurgeIndices };
  bool validateCommand(Command command, HVMenuItem* item);

  // BWIndexerPanel
  void showStatus(const std::string& text) override;
  void sourceWillLoad(const std::string& fileName) override;
  void sourcesDidLoad(const HVArray& paths, const HVArray& errors) override;
  void projectDidLoad(const HVArray& errors) override;
  bool indexingSingleFile() override { return flags_ & IndexingFile; }
  std::string expandMessageWithWarnings(const std::string& text) override;

  // QueryViewerDelegate
  HVTextView* editFileNamed(const std::string& path) override;
  void showMessage(const std::string& message) override;
  std::optional<std::string> resultWillShowAsMessage(QueryResult& result) override;
  void queryViewerDidDisplay() override;

 private:
  void build();
  void indexingBegan();
  void indexingEnded(bool lost);

  HVRef<HVPanel> window_;
  HVRef<QueryViewer> viewer_;
  HVRef<IndexerQuery> query_;
  HVRef<HVButton> indexProject_, indexFile_, purge_;
  HVRef<HVTextField> target_, doing_, errors_, warnings_;
  int flags_ = 0;
  std::string lastDoingMsg_;
};
