// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rbcbutil.h"

#include <cctype>

namespace {
// Splits paths by searching for the last '/' and the last dot, and compares names without regard
// to case. The extractors share NameStart, so folder and name always join back into the path.
std::string::size_type NameStart(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}
}  // namespace

std::string ExtractFileName(const std::string& path) { return path.substr(NameStart(path)); }

std::string ExtractFilePath(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string ExtractFileExt(const std::string& path) {
  auto start = NameStart(path);
  auto dot = path.rfind('.');
  // A dot in the folder part does not count: "/a.b/file" has its dot before the name and gives "".
  if (dot == std::string::npos || dot < start) return {};
  return path.substr(dot);
}

std::string ExtractBaseName(const std::string& path) {
  std::string name = ExtractFileName(path);
  auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::string::size_type i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which a plain char above 127 can be.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

