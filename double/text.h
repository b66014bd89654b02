// Text helpers of the double: wide and narrow strings, and paths as Wine's Z: drive sees them.
#pragma once

#include <string>

namespace dbl {

std::string Narrow(const std::wstring& w);
std::wstring Widen(const std::string& s);
// A Unix path as Wine's Z: drive sees it ("/home/a" -> "Z:\\home\\a"); a relative path gets
// backslashes; a Windows path stays as it is.
std::wstring ToWindowsPath(const std::wstring& path);
std::wstring ToWindowsPath(const std::string& path);

}  // namespace dbl
