// HeaplensServer: the thread in the inspected program that answers Heaplens.
// It registers "Heaplens-<pid>" in the per-user name directory, accepts only
// peers of this user and hands each request frame to the HeaplensService.
// Plain sockets and one thread: nothing of the object layer or a run loop
// enters the program.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HeaplensService.h"

namespace heaplens {

class HeaplensServer {
 public:
  // onThreadStart runs first on the server thread (the library marks the
  // thread as its own there, so its allocations are not recorded).
  explicit HeaplensServer(HeaplensService& service, void (*onThreadStart)() = nullptr)
      : service_(service), onThreadStart_(onThreadStart) {}
  ~HeaplensServer();

  // Registers the name and starts the thread; false when the name cannot be
  // had (a live server holds it, or the directory is not private).
  bool start(const std::string& name);
  // Ends the thread, closes every connection and removes the name.
  void stop();
  bool isRunning() const { return running_; }
  const std::string& name() const { return name_; }

  // Around fork: the lock that guards the descriptors.
  void lockForFork() { pthread_mutex_lock(&lock_); }
  void unlockForFork() { pthread_mutex_unlock(&lock_); }
  // In a forked child (lock held by lockForFork): the parent's thread does
  // not exist here; its descriptors are closed and its name left to it.
  void abandonInChild();
  // At exit: the name goes, the thread is left to end with the process.
  void removeName();

  // Longest request accepted; a peer that announces more is dropped.
  static constexpr std::uint32_t MaxRequest = 64u << 20;

 private:
  struct Connection {
    int fd;
    std::vector<std::uint8_t> in;
  };
  static void* threadMain(void* self);
  void run();
  bool serve(Connection& c);
  bool writeAll(int fd, const std::uint8_t* bytes, std::size_t n);
  void closeAll();

  HeaplensService& service_;
  void (*onThreadStart_)();
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_t thread_{};
  bool running_ = false;
  int listenFd_ = -1;
  int wake_[2] = {-1, -1};
  std::vector<Connection> connections_;
  std::string name_;
  std::string path_;
  unsigned long inode_ = 0;
};

}  // namespace heaplens
