// FreePool: the object pool behind the annotation parser's frames and values.
// Objects come in blocks constructed together, go back to a free list when
// recycled and are never returned to the system, so a parser that has seen
// its largest stack allocates nothing more. Not thread-safe: the debugger
// parses on the main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

#include "buildrun/CheapList.h"

template <class T>
class FreePool {
 public:
  explicit FreePool(std::size_t blockSize) : blockSize_(blockSize) {}
  FreePool(const FreePool&) = delete;
  FreePool& operator=(const FreePool&) = delete;
  virtual ~FreePool() {
    // Unlink iteratively: a long block chain must not recurse.
    while (blocks_) blocks_ = std::move(blocks_->next);
  }

  // The head of the free list; else the next unused object of the newest
  // block; else a new block.
  virtual T* allocate() {
    if (freeList_) {
      T* object = static_cast<T*>(freeList_);
      freeList_ = freeList_->next_;
      object->next_ = nullptr;
      return object;
    }
    if (!blocks_ || used_ == blockSize_) {
      auto block = std::make_unique<Block>();
      block->objects = std::make_unique<T[]>(blockSize_);
      block->next = std::move(blocks_);
      blocks_ = std::move(block);
      used_ = 0;
    }
    return &blocks_->objects[used_++];
  }

  void free(T* object) {
    object->next_ = freeList_;
    freeList_ = object;
  }

  // The pool of a class lives until the program ends; it is never destroyed
  // so that a parser torn down during exit can still recycle into it.
  static FreePool& immortal(std::size_t blockSize) {
    alignas(FreePool) static unsigned char storage[sizeof(FreePool)];
    static FreePool* pool = ::new (storage) FreePool(blockSize);
    return *pool;
  }

 private:
  struct Block {
    std::unique_ptr<T[]> objects;
    std::unique_ptr<Block> next;
  };

  std::unique_ptr<Block> blocks_;
  std::size_t blockSize_;
  std::size_t used_ = 0;
  CheapNode* freeList_ = nullptr;
};
