// DocumentationLookup: finds the reference document that describes a
// symbol, through the documentation index of each framework the project
// lists (".BW.index" in the framework's Documentation/Reference
// directory). A framework without an index is indexed once by running
// markhound into a private temporary file; while it runs, the run loop
// goes on serving events, and one that runs too long is stopped and
// reported. What is learnt of a framework is kept for the whole process
// (shared()); the central controller answers its callers with it.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "bwproject/BWProject.h"
#include "core/DocumentationReference.h"
#include "plinthar/HVValue.h"

class DocumentationLookup {
 public:
  static DocumentationLookup& shared();
  DocumentationLookup() = default;

  HVRef<DocumentationReference> lookupDocForSymbol(const std::string& symbol, int type, BWProject* project);
  static std::string docPrefixForType(int type);
  std::optional<std::string> fullPathForFramework(const std::string& name, BWProject* project);
  bool lookForDocInFramework(const std::string& name, BWProject* project, HVDictionary& info);
  bool checkForDocInPath(const std::string& frameworkPath, const std::string& name, HVDictionary& info);
  static std::string convertTagToWin32ContextString(const std::string& tag);

  // framework name -> { tagDict, docPath } (empty when it has no documentation).
  const std::map<std::string, HVDictionary>& frameworksInfoDict() const { return frameworks_; }

  // Where markhound is: the main bundle's resource "markhound" unless set.
  void setIndexerPath(const std::string& path) { indexer_ = path; }
  // How long markhound may run (60 s unless set).
  void setIndexerTimeout(double seconds) { timeout_ = seconds; }
  // The installation root above LocalLibrary and ZarvoLibrary
  // (HVStelvarRootDirectory: $HVSTELVAR_ROOT, else "/"), read once.
  void setInstallationRoot(const std::string& root) { root_ = root; }

 private:
  std::string installationRoot();
  std::string indexerPath() const;
  // Runs markhound into output; true when it ended well in time.
  bool runIndexer(const std::string& indexer, const std::string& referenceDir, const std::string& output);

  std::map<std::string, HVDictionary> frameworks_;
  std::optional<std::string> root_;
  std::string indexer_;
  double timeout_ = 60;
  bool indexing_ = false;
};

// True when the environment variable BWDebugDocRef begins with "y" or "Y";
// read once.
bool debugDocRef();
