#pragma once
// Path functions used by every file operation. Both '/' and '\' separate directories.
#include <string>
#include <string_view>

// dir = up to and including the last separator, name = the rest; when there is no separator,
// or it is the first character, dir is empty and name is the whole path.
void SplitPath(const std::string& path, std::string& dir, std::string& name);
// Position of the last separator, or -1 (also when it is the first character: head empty,
// tail = text). head excludes the separator when dropSeparator is true.
int SplitAtLast(const std::string& text, std::string& head, std::string& tail, char separator,
                bool dropSeparator);
// path before the last dot of its file name: the NAME of NAME.ext, to which an export or a
// vertex data file appends its own ending. A file name without a dot (or with only a
// leading one, ".hidden") gives the whole path.
std::string PathWithoutExtension(const std::string& path);
// stem + suffix ("walk" + ".tarvo-lock"), its file name kept within the longest a file name
// may be: a stem too long for it is cut and ends in "~" and a hash of the whole stem, so two
// long stems still get two names.
std::string SidecarPath(const std::string& stem, std::string_view suffix);
// The extension of path's file name from its last dot, in lower case (".obj" for
// "Walk_0.OBJ", "." for "walk."); "" when the name has no dot or only a leading one.
std::string LowerCaseExtension(const std::string& path);
// True when path names a regular file (a directory or a missing path gives false).
bool FileExists(const std::string& path);
// The absolute path with ".", ".." and the links of its existing folders resolved, so two
// names of one file compare equal; "" when it cannot be resolved.
std::string ResolvedPath(const std::string& path);
// True when a and b name one file: the same file now (also through a hard or symbolic link),
// or, for files that do not exist yet, the same absolute path once "." and ".." and links of
// the existing folders are resolved. Writing to one would replace the other.
bool SameFile(const std::string& a, const std::string& b);
