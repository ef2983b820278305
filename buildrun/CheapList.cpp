/*
 * Links nodes through their own next pointer, adding at the tail and removing at the head, while a
 * separate cursor walks the chain.
 */
#include "buildrun/CheapList.h"

void CheapListBase::resetForIteration() { cursor_ = first_; }

void CheapListBase::append(CheapNode* node) {
  node->next_ = nullptr;
  if (last_) {
    last_->next_ = node;
  } else {
    first_ = node;
  }
  last_ = node;
  ++count_;
}

CheapNode* CheapListBase::nextNode() {
  CheapNode* node = cursor_;
  if (node) cursor_ = node->next_;
  return node;
}

CheapNode* CheapListBase::remove() {
  CheapNode* node = first_;
  if (!node) {
    count_ = 0;
    return nullptr;
  }
  first_ = node->next_;
  if (!first_) last_ = nullptr;
  // A walk standing on the removed node goes on from the new first node.
  if (cursor_ == node) cursor_ = first_;
  node->next_ = nullptr;
  --count_;
  return node;
}
