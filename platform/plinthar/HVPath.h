// HVPath: operations on file paths held as UTF-8 strings ("/" separated):
// components, extensions, tilde expansion, standardising and resolving links.
// Used by the file manager, bundles, projects and every tool that names files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

bool HVIsAbsolutePath(std::string_view path);

// "/tmp" + "x" -> "/tmp/x"; "/tmp/" + "/x/" -> "/tmp/x"; "" + "x" -> "x".
// Repeated separators at the joint collapse to one; a trailing one is dropped.
std::string HVPathByAppendingComponent(std::string_view path, std::string_view component);
// "/tmp/a.c" -> "a.c"; "/tmp/" -> "tmp"; "/" -> "/"; "" -> "".
std::string HVLastPathComponent(std::string_view path);
// "/tmp/a.c" -> "/tmp"; "/tmp/" -> "/"; "/" -> "/"; "a.c" -> "".
std::string HVPathByDeletingLastComponent(std::string_view path);
// "a.tar.gz" -> "gz"; "/tmp/.profile" -> "" (a leading dot starts no extension);
// "dir.d/file" -> "".
std::string HVPathExtension(std::string_view path);
// "/tmp/a.c" -> "/tmp/a"; "a.bundle/" -> "a"; "/tmp/.profile" unchanged.
std::string HVPathByDeletingExtension(std::string_view path);
// "/tmp/a" + "c" -> "/tmp/a.c"; a trailing separator is dropped first.
std::string HVPathByAppendingExtension(std::string_view path, std::string_view extension);

// "/tmp/a/b" -> {"/", "tmp", "a", "b"}; "a//b/" -> {"a", "b"}; "" -> {}.
std::vector<std::string> HVPathComponents(std::string_view path);
// The inverse: {"/", "tmp", "a"} -> "/tmp/a".
std::string HVPathWithComponents(const std::vector<std::string>& components);

// "~" and "~/x" use $HOME (the password database when it is unset);
// "~user/x" uses that user's home. An unknown user leaves the path unchanged.
std::string HVExpandingTildeInPath(std::string_view path);

// Tilde expanded, "//" and "/./" reduced to "/", a trailing "/" removed,
// "name/.." removed (lexically; "/.." is "/"; leading ".." of a relative path
// stay). Does not touch the file system.
std::string HVStandardizingPath(std::string_view path);

// The path with every symbolic link in it replaced by its target, as far as
// the path exists (the part that does not exist is appended as it is), then
// standardised. A relative path is taken from the current directory and the
// result is absolute. Link chains deeper than 40 are left unresolved.
std::string HVResolvingSymlinksInPath(std::string_view path);
