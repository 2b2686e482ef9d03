// The application's folders laid out below one test root, the way the host places them, for
// tests of what the file-access scope lets through.
#pragma once

#include <filesystem>

#include "app_context.h"

namespace quarvel::testing {

inline AppFolders folders_under(const std::filesystem::path& root) {
  AppFolders folders;
  folders.config = root / "config";
  folders.data = root / "data";
  folders.local_data = root / "local";
  folders.cache = root / "cache";
  folders.log = root / "log";
  folders.web_storage = root / "local" / "WebView";
  folders.web_profile = root / "data" / "QtWebEngine";
  return folders;
}

}  // namespace quarvel::testing
