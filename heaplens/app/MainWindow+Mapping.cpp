// The process window's side of the mapping editor: applying rules, the
// zone totals and the written report.
#include <algorithm>

#include "heaplens/app/MainWindow.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"

namespace {
void alert(const std::string& title, const std::string& message) {
  HVAlertRequest r;
  r.title = title;
  r.message = message;
  HVRunAlertPanel(r);
}
// A path without a slash is returned whole; "a/b/main" gives "main", and a path ending in a slash
// gives an empty string.
std::string lastComponent(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

HeaplensTotals MainWindow::applyWithMapping(const Mapping& mapping) {
  // Path rules are looked up column by column in the browser, so the tree must be back before the
  // first rule runs.
  if (flat_) {
    flat_ = false;
    displayBrowser();
  }
  // The button is tested as well as currentFilter_ because the forget commands and filterWithColor
  // turn it on without setting a filter name. The rules and totals are meant for the unfiltered
  // data.
  if (currentFilter_ || filterButton_->state() == HVOnState) {
    filterButton_->setState(HVOffState);
    model_->removeFilters();
    currentFilter_ = nullptr;
    displayBrowser();
  }
  model_->initColors();
  for (const auto& rule : mapping) {
    switch (rule->mapType()) {
      case GenericMapper::Path: {
        // The path is resolved by selecting it in the visible browser, so the user's selection
        // moves. The selected cell's name and column then tell the model which stacks to move.
        bool found = browser_->setPath(rule->arg());
        auto* cell = found ? dynamic_cast<HVBrowserCell*>(browser_->selectedCell()) : nullptr;
        int column = browser_->selectedColumn();
        if (!cell || column < 0) {
          alert("Apply", HVFormat("Invalid path: ../%@", lastComponent(rule->arg())));
          // This leaves the switch, not the loop: after the alert the remaining rules are still
          // applied.
          break;
        }
        model_->moveStacksInColumn(static_cast<std::size_t>(column), uniqueName(cell->stringValue()), rule->color());
        break;
      }
      case GenericMapper::Text:
        model_->moveStacksWithString(uniqueName(rule->arg()), rule->color());
        break;
      case GenericMapper::Zone: {
        auto it = std::find(zoneArray_.begin(), zoneArray_.end(), rule->arg());
        if (it == zoneArray_.end()) {
          alert("Apply", HVFormat("Invalid zone name: %@", rule->arg()));
          break;
        }
        // A zone's position in zoneArray_ is the index that the blocks carry, so the array must
        // keep the order in which the process reported its zones.
        model_->moveStacksInZone(static_cast<std::uint32_t>(it - zoneArray_.begin()), rule->color());
        break;
      }
      default:
        break;
    }
  }
  auto info = model_->colorInfoShowingSizes(showSizes_);
  return HeaplensTotals(info.begin(), info.end());
}

HeaplensTotals MainWindow::zonesShowingSizes(bool showSizes) {
  HeaplensTotals out;
  // Zones that share a name are added up: two zones called "A" with 100 and 50 bytes give one
  // entry of 150.
  for (const auto& [zone, amount] : model_->zoneInfoShowingSizes(showSizes)) out[zoneName(zone)] += amount;
  return out;
}

HeaplensTotals MainWindow::unfilteredZonesShowingSizes(bool showSizes) {
  HeaplensTotals out;
  for (const auto& [zone, amount] : model_->unfilteredZoneInfoShowingSizes(showSizes)) out[zoneName(zone)] += amount;
  return out;
}

std::string MainWindow::appendZoneInfo(const std::string& text) {
  // The first total is in bytes, the second in numbers of blocks.
  return text + HeaplensZoneReportText(zonesShowingSizes(true), zonesShowingSizes(false));
}

std::string MainWindow::reportText() {
  // Before any mapping is applied every group is in "default".
  if (!model_->validColor("default")) model_->initColors();
  auto bytes = model_->colorInfoShowingSizes(true);
  auto nodes = model_->colorInfoShowingSizes(false);
  return HeaplensReportText(HeaplensTotals(bytes.begin(), bytes.end()), HeaplensTotals(nodes.begin(), nodes.end()),
                            zonesShowingSizes(true), zonesShowingSizes(false));
}

bool MainWindow::reportToPath(const std::string& path) {
  HVFileError error;
  if (HVFileManager::defaultManager().writeAtomically(path, reportText(), std::nullopt, &error)) return true;
  alert("Report", HVFormat("Unable to save %@", path));
  return false;
}
