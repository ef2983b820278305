// LibraryNames: the few rules of the per-user name directory that the
// allocation library needs, in plain POSIX, since the library may not pull
// the object layer into the program it is loaded into. Same directory, same
// socket names and the same peer check as the layer's own name directory.
#pragma once

#include <string>

namespace heaplens {

// "$XDG_RUNTIME_DIR/hv/" or else "/tmp/hv-<uid>/", made 0700 when missing;
// empty when it is not a private directory of this user.
std::string nameDirectory();
// The socket path of a name in that directory (empty without one).
std::string nameSocketPath(const std::string& name);
// A listening socket bound to the name (close-on-exec), taking over a name
// whose server is gone; -1 when a live server holds it or it cannot be made.
// *inode gets the socket file's inode, for removeLibraryName.
int listenOnLibraryName(const std::string& name, unsigned long* inode);
// Removes the name when its file is still the socket that inode names.
void removeLibraryName(const std::string& path, unsigned long inode);
// True when the connected peer runs as this user.
bool peerIsSameUser(int fd);

}  // namespace heaplens
