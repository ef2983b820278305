// CheapList: an intrusive singly linked list for pooled objects. Every object
// is its own node, so appending and removing never allocate. Used for the
// parser's frame list and for the argument and member lists of frames and
// structure values. A list does not own its nodes: they belong to their pool.
#pragma once

#include <cstddef>

class CheapNode {
 public:
  CheapNode* following() const { return next_; }

 private:
  friend class CheapListBase;
  template <class T>
  friend class FreePool;
  CheapNode* next_ = nullptr;
};

class CheapListBase {
 public:
  CheapListBase() = default;
  CheapListBase(const CheapListBase&) = delete;
  CheapListBase& operator=(const CheapListBase&) = delete;
  virtual ~CheapListBase() = default;

  // The cursor goes back to the first node.
  virtual void resetForIteration();

  void append(CheapNode* node);
  // The cursor's node, the cursor moving on; null at the end.
  CheapNode* nextNode();
  // Unlinks and returns the first node; null (and the count 0) when empty.
  CheapNode* remove();
  std::size_t numberOfNodes() const { return count_; }
  CheapNode* firstNode() const { return first_; }

 private:
  CheapNode* first_ = nullptr;
  CheapNode* last_ = nullptr;
  CheapNode* cursor_ = nullptr;
  std::size_t count_ = 0;
};

template <class T>
class CheapList : public CheapListBase {
 public:
  ~CheapList() override = default;
  void resetForIteration() override { CheapListBase::resetForIteration(); }

  void append(T* node) { CheapListBase::append(node); }
  T* nextNode() { return static_cast<T*>(CheapListBase::nextNode()); }
  T* remove() { return static_cast<T*>(CheapListBase::remove()); }
  T* firstNode() const { return static_cast<T*>(CheapListBase::firstNode()); }
  // Walks the list without touching the iteration cursor.
  template <class F>
  void forEach(F&& f) const {
    for (CheapNode* n = CheapListBase::firstNode(); n; n = n->following()) f(static_cast<T*>(n));
  }
};
