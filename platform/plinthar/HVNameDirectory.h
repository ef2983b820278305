// HVNameDirectory: where names (ports, services) live: a per-user directory of
// Unix-domain sockets, checked to be ours and private. The port layer and
// distributed objects register, look up and remove names through it; every
// accepted peer is checked to run as this user. Other hosts are reached through
// the remote-shell bridge.
#pragma once

#include <string>
#include <vector>

#include "plinthar/HVClock.h"

namespace HVNameDirectory {

// The directory: $XDG_RUNTIME_DIR/hv/ or else /tmp/hv-<uid>/, made with mode
// 0700 when missing. Raises HVException "HVPortException" when it is not a
// directory we own, or others may enter it. Checked on every call: tests and
// programs may change XDG_RUNTIME_DIR.
std::string directory();
// The socket path of a name. Any text is a name; characters other than
// letters, digits, '.', '_' and '-' are escaped, long names are hashed.
std::string socketPath(const std::string& name);

// True when host names this machine: empty, "localhost" or our host name.
bool isLocalHost(const std::string& host);

// What a server keeps of its registration: a lock on the name held while
// it lives (so that liveness is known without connecting to it) and the
// socket file's inode.
struct Registration {
  unsigned long inode = 0;
  int lockFd = -1;
};

// A listening socket bound to the name (non-blocking, close-on-exec), or -1
// when another live server holds it (errno EADDRINUSE) or it cannot be made.
// A name whose server is gone is removed and taken over.
int listenOnName(const std::string& name, Registration* registration);
// Removes the name when its file is still our socket (a later server of the
// same name keeps its registration) and lets go of the lock.
void removeName(const std::string& name, Registration& registration);

// Accepts one waiting connection (non-blocking, close-on-exec) whose peer runs
// as this user; a peer of another user is logged and refused (closed).
// Answers -1 when nothing was accepted.
int acceptPeer(int listenFd, const std::string& name);
// True when the peer on a connected Unix-domain socket runs as this user.
bool peerIsOwnUser(int fd, int* peerUid = nullptr);

// A connected descriptor (non-blocking, close-on-exec) to the name on host,
// or -1 when there is no such name (or no bridge to the host) within
// `timeout` seconds. A name on another host goes through the remote shell of
// the "RemoteShell" setting ("ssh" by default), which runs the bridge there;
// the descriptor is then one end of a socket pair joined to the shell.
int connectToName(const std::string& name, const std::string& host, HVTimeInterval timeout);

// The argument vector that runs command (its words, each quoted for the
// other host's shell) on host through the "RemoteShell" setting: the
// setting's words, the host, the command line. The Build panel starts
// Smeltor on a build host this way.
std::vector<std::string> remoteShellArguments(const std::string& host, const std::vector<std::string>& command);

// The command the remote shell runs on the other host for a name: the
// bridge's path and the name, each quoted for a POSIX shell.
std::string bridgeCommand(const std::string& name);
// Joins the process's standard input and output to the local name until either
// side ends (the bridge program's body). Answers the exit status.
int runBridge(const std::string& name);

}  // namespace HVNameDirectory
