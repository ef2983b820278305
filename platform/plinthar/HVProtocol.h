// HVProtocol: a named list of selectors, some of them one-way. An object
// vended over a connection answers only the selectors of its protocols:
// the one it was vended with, else those its class declares it conforms to.
// Proxies are given a protocol to know which calls need no reply.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "plinthar/HVSelector.h"

class HVClass;

class HVProtocol {
 public:
  // Declares (or answers the earlier declaration of) the protocol; the
  // one-way selectors are members too. Process-wide, never destroyed.
  static const HVProtocol& declare(const std::string& name, std::initializer_list<const char*> selectors,
                                   std::initializer_list<const char*> oneway = {});
  // The protocol of that name, or nullptr.
  static const HVProtocol* named(const std::string& name);

  const std::string& name() const { return name_; }
  const std::vector<HVSelector>& selectors() const { return selectors_; }
  bool contains(const HVSelector& sel) const;
  bool isOneway(const HVSelector& sel) const;

  // The class (and its subclasses) conforms to the protocol.
  static void declareConformance(const HVClass& cls, const HVProtocol& protocol);
  // The protocols declared for the class and its superclasses.
  static std::vector<const HVProtocol*> protocolsOf(const HVClass& cls);
  static bool conforms(const HVClass& cls, const HVSelector& sel);

 private:
  HVProtocol() = default;
  std::string name_;
  std::vector<HVSelector> selectors_;
  std::vector<HVSelector> oneway_;
};
