#include "app_context.h"

#include <system_error>

namespace quarvel {

namespace fs = std::filesystem;

namespace {

// The final form of a path: links resolved for the part that exists, "." and ".." removed.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(path, error);
  if (error) result = path.lexically_normal();
  return result;
}

bool isInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // trailing separator of the folder
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

bool FileScope::permits(const fs::path& path) const {
  if (path.empty() || !path.is_absolute()) return false;
  const fs::path target = resolved(path);
  for (const auto& folder : denied) {
    if (folder.empty()) continue;
    if (isInside(target, resolved(folder)) ||
        isInside(path.lexically_normal(), folder.lexically_normal()))
      return false;
  }
  if (allow_everything) return true;
  for (const auto& folder : allowed) {
    if (!folder.empty() && isInside(target, resolved(folder))) return true;
  }
  return false;
}

bool Grants::allows(std::string_view service, std::string_view operation) const {
  const auto it = operations.find(service);
  return it != operations.end() && it->second.count(std::string(operation)) > 0;
}

AppContext build_app_context(const AppFolders& folders, bool test_mode) {
  AppContext context;
  context.folders = folders;
  context.developer_tools = test_mode;

  // Only what the page uses on the desktop and this shell provides. Removing, renaming, copying
  // and truncating files are granted nowhere.
  auto& ops = context.grants.operations;
  ops["app"] = {"name", "version", "identifier"};
  ops["event"] = {"listen", "unlisten"};
  ops["window"] = {"title", "inner_size", "scale_factor", "is_resizable", "destroy"};
  ops["dialog"] = {"message", "open", "save"};
  ops["fs"] = {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "stat", "write_file"};

  auto& scope = context.grants.fs_scope;
  scope.allowed = {folders.config, folders.data, folders.local_data, folders.cache, folders.log};
  scope.allow_everything = true;
  // The web view's data, the web engine's profile and the sync signing key are the host's own:
  // the page never reaches them.
  scope.denied = {folders.web_storage, folders.web_profile, folders.local_data / "Sync"};
  return context;
}

}  // namespace quarvel
