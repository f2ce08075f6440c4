// File names as Windows programs write them, turned into names this file system opens.
#pragma once

#include <string>
#include <vector>

namespace win32sim {

// The host name of a Windows file name: backslashes become slashes, "." components go and ".."
// takes back the component before it, on the name as Windows does (above the root, or above the
// working folder's depth, there is nothing more to climb); then, when no file has exactly that
// name, each component is matched without regard to ASCII case, as Windows matches names
// ("Media\\f15.bmp" opens "Media/F15.BMP"). An exact component always wins; among names that
// differ only in case the byte-wise smallest is taken, so the answer never depends on the order
// in which the folder lists them. When nothing matches, the folders that exist are still resolved
// and the last component is kept as given (a file about to be made); failing that the name comes
// back as read. A name of PATH_MAX bytes or more names no file and comes back with slashes only,
// unlooked-up. The work is linear in the length of the name, times the depth of the folders that
// exist along it. Every call of the stand-ins that opens or tests a file goes through it.
std::string HostPath(const std::string& windowsPath);

// Follows a relative name written inside a file (a texture name, an include) from the folder whose
// components are given, on the name alone: "\\" and "/" separate, empty and "." components go,
// ".." takes back the component before it. False, with the components left part-way, for an
// absolute name ("/x", "\\x", "C:x") or a ".." that would leave the starting folder's root.
bool FollowContainedName(const std::string& name, std::vector<std::string>* components);

} // namespace win32sim
