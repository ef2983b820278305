#include "projects/BrowserSymbols.h"

#include "plinthar/HVString.h"
#include "projects/FileEditor.h"
#include "projects/ProjectBrowser.h"
#include "toolvane/QvSymbolInfo.h"
#include "toolvane/QvSymbolKind.h"

HV_CLASS_DEFINE(BrowserSymbols)

BrowserSymbols::BrowserSymbols(HVRef<HVDistantObject> server, std::string projectPath)
    : server_(std::move(server)), projectPath_(std::move(projectPath)) {}

HVRef<HVObject> BrowserSymbols::project() {
  if (!project_ && server_) project_ = server_->perform("openProject:", HVValue(projectPath_)).object();
  return project_;
}

void BrowserSymbols::load() {
  HVRef<HVObject> p = project();
  if (!p || loading_) return;
  loading_ = true;
  p->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
}

void BrowserSymbols::loadFinished() {
  loading_ = false;
  loaded_ = true;
}

HVRef<BWSymbolRecord> BrowserSymbols::recordFromValue(const HVValue& value, const std::u16string& text) {
  QvSymbolInfo info = QvSymbolInfo::fromValue(value);
  auto r = HVMake<BWSymbolRecord>();
  r->name = info.name;
  r->kind = info.type;
  r->displayName = info.display.empty() ? info.name : info.display;
  r->fullExtent = {info.file, static_cast<unsigned>(std::max(0, info.startLine)),
                   static_cast<unsigned>(std::max(0, info.startColumn)), static_cast<unsigned>(std::max(0, info.endLine)),
                   static_cast<unsigned>(std::max(0, info.endColumn))};
  // Seconds, as the documents keep their files' times.
  r->fileTime = static_cast<long>(info.fileTime > 100000000000LL ? info.fileTime / 1000000000LL : info.fileTime);
  // The name on the record's first line, at or after its start.
  r->nameExtent = {"UNKNOWN", r->fullExtent.startLine, r->fullExtent.startColumn, r->fullExtent.startLine,
                   r->fullExtent.startColumn};
  std::u16string name = HVUTF16FromUTF8(info.name);
  std::size_t lineStart = 0;
  for (unsigned l = 1; l < r->fullExtent.startLine && lineStart != std::u16string::npos; ++l) {
    lineStart = text.find(u'\n', lineStart);
    if (lineStart != std::u16string::npos) ++lineStart;
  }
  if (!name.empty() && lineStart != std::u16string::npos) {
    std::size_t lineEnd = text.find(u'\n', lineStart);
    std::u16string line = text.substr(lineStart, lineEnd == std::u16string::npos ? std::u16string::npos : lineEnd - lineStart);
    std::size_t from = r->fullExtent.startColumn > 0 ? r->fullExtent.startColumn - 1 : 0;
    std::size_t at = line.find(name, std::min(from, line.size()));
    if (at != std::u16string::npos) {
      unsigned col = static_cast<unsigned>(at) + 1;
      r->nameExtent = {info.file, r->fullExtent.startLine, col, r->fullExtent.startLine,
                       col + static_cast<unsigned>(name.size()) - 1};
    }
  }
  return r;
}

std::vector<HVRef<BWSymbolRecord>> BrowserSymbols::symbolsOfFile(FileEditor* file) {
  std::vector<HVRef<BWSymbolRecord>> out;
  HVRef<HVObject> p = project();
  if (!p || !file) return out;
  HVValue records = p->perform("symbolsInFile:", HVValue(file->fileName()));
  if (!records.isArray()) return out;
  std::u16string text = file->getFileAsString();
  for (const HVValue& v : records.array()) {
    HVRef<BWSymbolRecord> r = recordFromValue(v, text);
    // A file's own symbols: no references, no parameters or locals.
    if (r->kind & (QvKind::Reference | QvKind::Parameter | QvKind::Local)) continue;
    out.push_back(r);
  }
  return out;
}

int BrowserSymbols::indexStateOfFile(FileEditor* file) {
  if (!file) return 0;
  if (loading_) return 3;
  if (!loaded_) return 0;
  auto records = symbolsOfFile(file);
  if (records.empty()) return 0;
  long indexedAt = records.front()->fileTime;
  long onDisk = static_cast<long>(FileEditor::modifyTimeForFile(file->fileName()));
  return file->docEdited() || (indexedAt && onDisk > indexedAt) ? 2 : 1;
}

void BrowserSymbols::attachTo(ProjectBrowser* browser) {
  if (!browser) return;
  HVWeak<BrowserSymbols> self(this);
  browser->setSymbolSource([self](FileEditor* f) {
    BrowserSymbols* s = self.get();
    return s ? s->symbolsOfFile(f) : std::vector<HVRef<BWSymbolRecord>>{};
  });
  browser->setIndexStateSource([self](FileEditor* f) {
    BrowserSymbols* s = self.get();
    return s ? s->indexStateOfFile(f) : 0;
  });
}
