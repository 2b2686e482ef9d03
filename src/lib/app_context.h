#pragma once
// The application context compiled into the host: identity, the one window, the permission grants
// of the platform services and the file-system scope they are checked against. Built once at
// start-up and never changed afterwards.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

struct WindowConfig {
  std::string label = "main";
  std::string content = "index.html";
  std::string title = "Quarvel";
  int width = 1440;  // inner size, logical pixels
  int height = 900;
  int min_width = 800;
  int min_height = 560;
  bool centered = true;
  std::uint32_t background = 0x0a0a0a;  // opaque RGB
};

// Where a granted file-system operation may reach. A denial wins over every allowance; the
// allowance "**" means every path.
struct FileScope {
  std::vector<std::filesystem::path> allowed;  // folders; everything below them is allowed too
  bool allow_everything = false;               // the pattern "**"
  std::vector<std::filesystem::path> denied;   // folders; they and everything below are denied

  // Relative paths are never in scope. Links are followed as far as the path exists, so a link
  // into a denied folder is denied too.
  bool permits(const std::filesystem::path& path) const;
};

// Operations the page may call, per service, for the window "main".
struct Grants {
  std::map<std::string, std::set<std::string>, std::less<>> operations;
  FileScope fs_scope;

  bool allows(std::string_view service, std::string_view operation) const;
};

// The application's own folders, as the platform names them for this program.
struct AppFolders {
  std::filesystem::path config;
  std::filesystem::path data;
  std::filesystem::path local_data;
  std::filesystem::path cache;
  std::filesystem::path log;
  std::filesystem::path web_storage;  // the web view's own data: local storage, page database
  // The web engine's folder for its profiles (their preferences): the engine places it by the
  // profile's name, outside web_storage, before a storage path can be set.
  std::filesystem::path web_profile;
};

struct AppContext {
  std::string product_name = "Quarvel";
  std::string version = "0.17.2";
  std::string identifier = "de.quarvel.app";
  WindowConfig window;
  Grants grants;
  AppFolders folders;
  bool developer_tools = false;  // only for test runs
};

AppContext build_app_context(const AppFolders& folders, bool test_mode);

}  // namespace quarvel
