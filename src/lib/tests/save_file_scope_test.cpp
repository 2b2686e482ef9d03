// The save command under the host's file-access scope: the folders that reading is refused are
// refused for saving too, however the path spells them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_context.h"
#include "command_router.h"
#include "test_folders.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the page's encodeURIComponent makes of a path (NUL included).
std::string encoded(const std::string& text) {
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((std::isalnum(c) && c < 128) ||
        std::string_view("-_.!~*'()").find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else {
      static const char* digits = "0123456789ABCDEF";
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// Routes one save as the page bridge does: the real command, bound by the context's scope.
quarvel::CommandOutcome save_through_host(const quarvel::AppContext& context,
                                          const std::string& path, const std::string& body) {
  quarvel::CommandCall call;
  call.name = "save_file";
  call.body = body;
  call.headers = {{"path", encoded(path)}};
  call.path_permitted = [scope = context.grants.fs_scope](const std::string& p) {
    return scope.permits(fs::path(p));
  };
  quarvel::CommandOutcome answer = quarvel::CommandOutcome::failure("keine Antwort");
  call.respond = [&](quarvel::CommandOutcome outcome) { answer = std::move(outcome); };
  EXPECT_TRUE(quarvel::handle_invoke(call, [](std::function<void()> job) { job(); }));
  return answer;
}

TEST(SaveFileScope, ThePrivateFoldersAreRefusedHoweverThePathSpellsThem) {
  const fs::path root =
      fs::temp_directory_path() / ("quarvel-save-scope-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const quarvel::AppFolders folders = quarvel::testing::folders_under(root);
  const fs::path sync = folders.local_data / "Sync";
  const fs::path key = sync / "device-key.pem";
  const fs::path storage = folders.web_storage / "Local Storage" / "leveldb" / "CURRENT";
  for (const fs::path& dir : {sync, storage.parent_path(), folders.web_profile,
                              folders.local_data / "Sicherungen", root / "elsewhere"})
    fs::create_directories(dir);
  std::ofstream(key) << "-----BEGIN PRIVATE KEY-----";
  std::ofstream(storage) << "MANIFEST-000001";
  fs::create_directory_symlink(sync, root / "elsewhere" / "sync-link");
  fs::create_symlink(key, root / "elsewhere" / "key-link.pem");
  fs::create_directory_symlink(folders.local_data, root / "elsewhere" / "up");
  const auto context = quarvel::build_app_context(folders, false);

  const std::string local = folders.local_data.string();
  const std::string refused[] = {
      key.string(),
      "/proc/self/root" + key.string(),
      local + "/./Sync/device-key.pem",
      local + "//Sync//device-key.pem",
      local + "/fehlt/../Sync/device-key.pem",
      local + "/Sicherungen/../Sync/device-key.pem",
      local + "/Sync/./device-key.pem",
      (root / "elsewhere" / "sync-link" / "device-key.pem").string(),
      (root / "elsewhere" / "key-link.pem").string(),
      (root / "elsewhere" / "up" / "Sync" / "device-key.pem").string(),
      (sync / "neu.pem").string(),
      storage.string(),
      (folders.web_profile / "user_prefs.json").string(),
  };
  for (const std::string& path : refused) {
    const auto answer = save_through_host(context, path, "fremder Inhalt");
    EXPECT_EQ(answer.error,
              "Zugriff verweigert: \u201E" + path + "\u201C liegt nicht im erlaubten Bereich.")
        << path;
  }
  // A NUL would cut the path short at the system call; it never gets that far.
  EXPECT_EQ(save_through_host(context, key.string() + std::string(1, '\0') + ".txt", "x").error,
            "Ungültiger Pfad");

  EXPECT_EQ(read_all(key), "-----BEGIN PRIVATE KEY-----");
  EXPECT_EQ(read_all(storage), "MANIFEST-000001");
  EXPECT_EQ(std::distance(fs::directory_iterator(sync), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(folders.web_profile / "user_prefs.json"));

  // Everywhere else the save goes through.
  const fs::path project = root / "elsewhere" / "Regal.prcad";
  EXPECT_TRUE(save_through_host(context, project.string(), "Projekt").ok);
  EXPECT_EQ(read_all(project), "Projekt");
  fs::remove_all(root);
}

}  // namespace
