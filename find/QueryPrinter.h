// QueryPrinter: an observer that writes a query's events to standard
// output, for debugging a query without a panel.
#pragma once

#include <cstdio>

#include "core/services/BWQueryServices.h"

class QueryPrinter : public QueryObserver {
 public:
  explicit QueryPrinter(std::FILE* out = stdout) : out_(out) {}
  void queryResultWasAdded(Query&, QueryResult& r) override {
    std::fprintf(out_, "%s:%s\n", r.fileDisplayName().c_str(), r.text().c_str());
  }
  void queryIsDone(Query&) override { std::fprintf(out_, "Done\n"); }
  void queryWasCleared(Query&) override { std::fprintf(out_, "Cleared\n"); }
  void setQuery(Query*) override {}
  std::vector<QueryResult*> selectedResults() override { return {}; }

 private:
  std::FILE* out_;
};
