// BWGlassanLink: the application's link to the interface-design
// application Glassan, which wants to hear when files of a project are
// added, removed, renamed or made localizable. The proxy of its service
// "GlassanDOServices" is looked up when needed and dropped when its
// connection dies; while Glassan is not running nothing is sent and
// Glassan is not started for it.
#pragma once

#include <string>

#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVProtocol.h"

// What Glassan answers, in declaration order; each message takes an HVArray
// of its arguments.
const HVProtocol& GlassanBWServicesProtocol();

class BWGlassanLink {
 public:
  // One process-wide link.
  static BWGlassanLink& shared();
  BWGlassanLink();
  ~BWGlassanLink();

  // The proxy, looked up when none is held; null while Glassan is not reachable.
  HVDistantObject* glassan();
  bool launchGlassan();
  bool connectionToGlassanExists() const { return proxy_ != nullptr; }
  void connectionToGlassanDied(HVNotification* n);

  // The four reports; nothing is sent without a proxy. False when nothing
  // was sent.
  bool brimworkDidAddFile(const std::string& file, const std::string& projectDirectory, const std::string& key);
  bool brimworkDidRemoveFile(const std::string& file, const std::string& projectDirectory, const std::string& key);
  bool brimworkDidMakeFile(const std::string& file, const std::string& projectDirectory, const std::string& key,
                           bool localizable);
  bool brimworkDidRenameFile(const std::string& oldName, const std::string& projectDirectory,
                             const std::string& newName, const std::string& key);

 private:
  bool sendToGlassan(const char* selector, const HVValue& arguments);
  HVRef<HVDistantObject> proxy_;
  HVRef<HVObject> observer_;
};
