#include "app_context.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "test_folders.h"

namespace {

namespace fs = std::filesystem;

class FileScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("quarvel-scope-" + std::to_string(::getpid()));
    fs::remove_all(root);
    folders = quarvel::testing::folders_under(root);
    fs::create_directories(folders.web_storage / "Local Storage");
    fs::create_directories(folders.web_profile / "quarvel");
    fs::create_directories(root / "elsewhere");
    context = quarvel::build_app_context(folders, false);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root;
  quarvel::AppFolders folders;
  quarvel::AppContext context;
};

TEST_F(FileScopeTest, EveryAbsolutePathIsAllowedExceptTheWebViewsOwnDataAndProfile) {
  const auto& scope = context.grants.fs_scope;
  struct Case {
    fs::path path;
    bool permitted;
  } cases[] = {
      {root / "elsewhere" / "Regal.prcad", true},
      {"/home/someone/Zeichnung.dxf", true},
      {folders.local_data / "backups" / "a.prcad", true},
      {folders.web_storage, false},
      {folders.web_storage / "Local Storage" / "leveldb", false},
      {folders.web_storage / "new-file-that-does-not-exist", false},
      {root / "local" / "other" / ".." / "WebView" / "IndexedDB", false},
      {folders.web_profile, false},
      {folders.web_profile / "quarvel" / "user_prefs.json", false},
      {folders.data / "Regal.prcad", true},
      {root / "local" / "WebViewer", true},  // a sibling whose name only starts the same
      {folders.local_data / "Sync" / "device-key.pem", false},
      {"Regal.prcad", false},  // relative paths are never in scope
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.permits(c.path), c.permitted) << c.path;
}

TEST_F(FileScopeTest, ALinkIntoTheWebViewDataIsDeniedToo) {
  const fs::path link = root / "elsewhere" / "shortcut";
  fs::create_directory_symlink(folders.web_storage, link);
  EXPECT_FALSE(context.grants.fs_scope.permits(link / "Local Storage"));
  EXPECT_FALSE(context.grants.fs_scope.permits(link));
}

TEST(Grants, OnlyTheOperationsThePageUsesAreGranted) {
  const auto context = quarvel::build_app_context({}, false);
  const auto& grants = context.grants;
  for (const auto& [service, op] : {std::pair{"dialog", "open"},
                                    {"dialog", "save"},
                                    {"dialog", "message"},
                                    {"fs", "exists"},
                                    {"fs", "read_file"},
                                    {"fs", "stat"},
                                    {"fs", "write_file"},
                                    {"event", "listen"},
                                    {"event", "unlisten"},
                                    {"window", "destroy"}})
    EXPECT_TRUE(grants.allows(service, op)) << service << "." << op;
  for (const auto& [service, op] : {std::pair{"fs", "remove"},
                                    {"fs", "rename"},
                                    {"fs", "copy_file"},
                                    {"fs", "truncate"},
                                    {"FS", "exists"},
                                    {"fs", "Exists"},
                                    {"shell", "open"},
                                    {"tray", "new"}})
    EXPECT_FALSE(grants.allows(service, op)) << service << "." << op;
}

TEST(AppContext, IdentityAndWindowValues) {
  const auto context = quarvel::build_app_context({}, false);
  EXPECT_EQ(context.product_name, "Quarvel");
  EXPECT_EQ(context.version, "0.17.2");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "Quarvel");
  EXPECT_EQ(context.window.content, "index.html");
  EXPECT_EQ(std::pair(context.window.width, context.window.height), std::pair(1440, 900));
  EXPECT_EQ(std::pair(context.window.min_width, context.window.min_height), std::pair(800, 560));
  EXPECT_EQ(context.window.background, 0x0a0a0au);
  EXPECT_FALSE(context.developer_tools);
  EXPECT_TRUE(quarvel::build_app_context({}, true).developer_tools);
}

}  // namespace
