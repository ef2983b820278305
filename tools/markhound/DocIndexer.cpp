/*
 * Builds an index that maps help markers to documents, or context strings to ids on the WinNT
 * branch, archives it, and can load one back to report on it. write() walks the directory and
 * hands each file with a fitting name to one of two scanners, which add to index_ as they go and
 * settle repeated names by different rules. read() works on a dictionary of its own and leaves
 * index_ alone. Reports go through BWPrintf, which notes a failed write and carries on, so
 * BWFinishOutput has to run after the last of them for a lost report to be noticed.
 */
#include "DocIndexer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "MarkerPattern.h"
#include "plinthar/HVArchiver.h"
#include "plinthar/HVDirectoryEnumerator.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"

namespace {
int firstOutputError = 0;  // the program's one standard output
}

void BWPrintf(const std::string& text) {
  if (text.empty()) return;
  bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && text.back() != '\n') written = std::fputc('\n', stdout) != EOF;
  // Only the first error is kept. EIO replaces an errno of 0, because firstOutputError at 0 means
  // that nothing failed.
  if (!written && !firstOutputError) firstOutputError = errno ? errno : EIO;
}

int BWFinishOutput() {
  // stdout may be buffered, so a full disk can show up only at this flush, after each fwrite has
  // reported success.
  if (std::fflush(stdout) != 0 && !firstOutputError) firstOutputError = errno ? errno : EIO;
  return firstOutputError;
}

namespace {

bool endsWith(const std::string& s, std::string_view suffix) { return s.ends_with(suffix); }

bool readWholeFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A document inside a rich-text directory is filed under that directory.
std::string documentKey(const std::string& relativePath) {
  // Only the direct parent counts: Classes/Foo.rtfd/TXT.rtf gives Classes/Foo.rtfd, while
  // Classes/Bar.rtf keeps its own path.
  std::string directory = HVPathByDeletingLastComponent(relativePath);
  return HVPathExtension(directory) == "rtfd" ? directory : relativePath;
}

}  // namespace

int DocIndexer::write() {
  // Both are reset so that a second call does not carry over entries or counts from the first.
  index_.clear();
  processed_ = 0;
  if (tracing) BWPrintf(HVFormat("Searching for files in: %@", docDirectory));
  MarkerPattern pattern;
  if (!pattern.error().empty()) HVLog("error compiling pattern: '%s'", pattern.error());

  // Without a directory the walk is skipped, and an empty index is still archived.
  if (!docDirectory.empty()) {
    HVDirectoryEnumerator walk(docDirectory, false);
    while (auto relative = walk.nextObject()) {
      const std::string full = HVPathByAppendingComponent(docDirectory, *relative);
      if (platform == Platform::WinNT) {
        if (!endsWith(*relative, "Doc.h")) continue;
        scanContextFile(full);
        ++processed_;
      } else {
        if (!endsWith(*relative, ".rtf")) continue;
        if (verbose) BWPrintf(HVFormat("Processing: %@:%@", full, *relative));
        scanReferenceDocument(pattern, full, *relative);
        // Counts files by name alone, so an empty or unreadable one is included.
        ++processed_;
      }
    }
  }

  HVValue root(index_);
  if (!HVArchiver::archiveRootObject(root, indexFile)) {
    HVLog("Couldn't write archive '%@'", indexFile);
    return 1;
  }
  if (!silent) {
    BWPrintf(HVFormat("Created archive '%@'", indexFile));
    BWPrintf(HVFormat("  Number of markers: %d", static_cast<int>(index_.size())));
    BWPrintf(HVFormat("  Number of files:   %d", processed_));
  }
  if (verbose) {
    BWPrintf("Dictionary = ");
    BWPrintf(root.description());
  }
  return 0;
}

// The first document to hold a marker keeps it, unless a later one has a path starting with
// "Classes", which takes it over. The result thus depends on the order of the walk: objc_class:Bar
// in Classes/Bar.rtf and then in Classes/Zed.rtf ends up with Classes/Zed.rtf.
void DocIndexer::scanReferenceDocument(MarkerPattern& pattern, const std::string& fullPath,
                                       const std::string& relativePath) {
  std::string text;
  if (!readWholeFile(fullPath, text) || text.empty()) return;
  pattern.forEachMarker(text, [&](std::string_view found) {
    std::string marker(found);
    auto existing = index_.find(marker);
    if (existing == index_.end()) {
      index_.emplace(marker, HVValue(documentKey(relativePath)));
      return;
    }
    // Has to come before the replacement below, because the old value is read from the entry
    // itself.
    if (!silent) {
      BWPrintf(HVFormat("Duplicate tag in file %@", fullPath));
      BWPrintf(HVFormat("    marker   : %@", marker));
      BWPrintf(HVFormat("    old value: %@", existing->second.stringValue()));
      BWPrintf(HVFormat("    new value: %@", relativePath));
      BWPrintf("    choosing Class definition");
      BWPrintf("\n");
    }
    if (relativePath.starts_with("Classes")) existing->second = HVValue(documentKey(relativePath));
  });
}

// A malformed entry ends the scan of this file, but the entries before it stay in the index and
// the walk goes on with the next file.
void DocIndexer::scanContextFile(const std::string& fullPath) {
  if (tracing) BWPrintf(HVFormat("scanWin32ContextFile: %@", fullPath));
  std::string text;
  if (!readWholeFile(fullPath, text)) return;
  std::size_t pos = 0;
  auto isSkipped = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  auto skip = [&] {
    while (pos < text.size() && isSkipped(text[pos])) ++pos;
  };
  auto scanUpTo = [&](auto stops) {
    skip();
    std::size_t begin = pos;
    while (pos < text.size() && !stops(text[pos])) ++pos;
    return text.substr(begin, pos - begin);
  };
  auto fail = [&](const char* what) {
    HVLog("Error scanning context help file %@ for %@", fullPath, what);
    HVLog("\tposition in file: %u", static_cast<unsigned>(pos));
  };
  for (;;) {
    skip();
    if (pos >= text.size()) return;
    // With fewer than seven characters left, compare takes just those, so a cut-off word is a
    // mismatch and not a read past the end.
    if (text.compare(pos, 7, "#define") != 0) return fail("#define");
    pos += 7;
    std::string name = scanUpTo([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
    if (name.empty()) return fail("context string");
    // Stops only at a line end, so the id is the whole rest of the line: "#define HV_B 200 x"
    // gives "200 x".
    std::string id = scanUpTo([](char c) { return c == '\r' || c == '\n'; });
    if (id.empty()) return fail("context id");
    if (pos < text.size() && text[pos] == '\r') ++pos;
    auto existing = index_.find(name);
    if (existing != index_.end()) {
      if (!silent) {
        BWPrintf(HVFormat("Duplicate context id in file %@", fullPath));
        BWPrintf(HVFormat("    context string: %@", name));
        BWPrintf(HVFormat("    old id        : %@", existing->second.stringValue()));
        BWPrintf(HVFormat("    new id        : %@", id));
        BWPrintf("    choosing new id");
        BWPrintf("\n");
      }
      // The last definition wins, unlike in the reference documents: HV_A set to 100 and later to
      // 300 ends as 300.
      existing->second = HVValue(id);
    } else {
      index_.emplace(name, HVValue(id));
    }
  }
}

// A failure sets the status to 1 but does not end the method, so outside silent mode the counts
// are still printed, as zeros.
int DocIndexer::read() {
  HVDictionary index;
  int status = 0;
  try {
    HVValue root;
    // The trial open separates a file that cannot be opened, where errno gives the reason, from
    // one whose content the unarchiver rejects.
    if (std::FILE* f = std::fopen(indexFile.c_str(), "rb")) {
      std::fclose(f);
      root = HVUnarchiver::unarchiveObjectWithFile(indexFile);
    } else {
      HVLog("Couldn't read archive '%@': %s", indexFile, std::strerror(errno));
      status = 1;
    }
    if (root.isDictionary()) {
      index = root.dictionary();
    } else if (!root.isNone()) {
      HVLog("Archive '%@' does not hold an index", indexFile);
      status = 1;
    }
  } catch (const HVException& e) {
    HVLog("Couldn't read archive '%@': %@", indexFile, e.reason());
    status = 1;
  }
  if (!silent) {
    BWPrintf(HVFormat("For archive '%@'", indexFile));
    BWPrintf(HVFormat("  Number of markers: %d", static_cast<int>(index.size())));
  }
  // Turns the index round, from each document to its markers. The size of the map is thus the
  // number of distinct documents that hold a marker, which can be lower than the number of files
  // write() counted, and its order lists them by path.
  std::map<std::string, std::vector<HVValue>> documents;
  for (const auto& [marker, document] : index) documents[document.stringValue()].push_back(HVValue(marker));
  if (!silent) BWPrintf(HVFormat("  Number of files:   %d", static_cast<int>(documents.size())));
  if (verbose) {
    for (const auto& [document, markers] : documents) {
      BWPrintf(HVFormat("  %@", document));
      BWPrintf(HVValue(HVArray(markers)).description());
    }
  }
  return status;
}
