#include "atomic_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "test_folder.h"

namespace quarvel {
namespace {

using testing::read_file;
using testing::TestFolder;
using testing::write_file;

TEST(AtomicSave, LeavesNoTemporaryFileAndReplacesTheContent) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  write_file(target, "alter Stand, etwas länger als der neue");
  ASSERT_EQ(save_file_atomic(target, "neu"), std::nullopt);
  EXPECT_EQ(read_file(target), "neu");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"Regal.prcad"});
}

TEST(AtomicSave, TemporaryFileIsNamedAfterTargetAndProcess) {
  EXPECT_EQ(temporary_path_for("/home/anna/Regal.prcad"),
            "/home/anna/.Regal.prcad." + std::to_string(::getpid()) + ".tmp");
}

TEST(AtomicSave, ALeftoverTemporaryFileIsReplacedNotAppendedTo) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  write_file(temporary_path_for(target), std::string(10000, 'x'));
  ASSERT_EQ(save_file_atomic(target, "neu"), std::nullopt);
  EXPECT_EQ(read_file(target), "neu");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"Regal.prcad"});
}

TEST(AtomicSave, SavingThroughALinkReplacesTheFileItPointsTo) {
  TestFolder folder;
  const std::string real = folder.file("echt.prcad");
  const std::string link = folder.file("verweis.prcad");
  write_file(real, "alt");
  std::filesystem::create_symlink(real, link);
  ASSERT_EQ(save_file_atomic(link, "neu"), std::nullopt);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(real), "neu");
}

TEST(AtomicSave, KeepsThePermissionsOfTheReplacedFile) {
  TestFolder folder;
  const std::string target = folder.file("privat.prcad");
  write_file(target, "alt");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(save_file_atomic(target, "neu"), std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicSave, ReadersSeeTheOldOrTheNewCompleteContent) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  const std::string versions[] = {std::string(3 << 20, 'a'), std::string(2 << 20, 'b')};
  write_file(target, versions[0]);

  // A reader that opened the file before the save keeps the old content in full.
  FILE* early = std::fopen(target.c_str(), "rb");
  ASSERT_NE(early, nullptr);

  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = read_file(target);
      if (seen != versions[0] && seen != versions[1]) ++torn;
      ++reads;
    }
  });
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(save_file_atomic(target, versions[(round + 1) % 2]), std::nullopt);
  }
  done = true;
  reader.join();

  std::string old_content(versions[0].size() + 1, '\0');
  const std::size_t got = std::fread(old_content.data(), 1, old_content.size(), early);
  std::fclose(early);
  old_content.resize(got);
  EXPECT_EQ(old_content, versions[0]);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

TEST(DirectWrite, CutsAndWritesOrLeavesTheFileAloneWhenItCannotOpen) {
  TestFolder folder;
  const std::string target = folder.file("a.nc");
  write_file(target, "langer alter Inhalt");
  EXPECT_EQ(write_file_direct(target, "kurz").result, DirectWriteResult::written);
  EXPECT_EQ(read_file(target), "kurz");
  const DirectWriteOutcome missing = write_file_direct(folder.file("fehlt/a.nc"), "x");
  EXPECT_EQ(missing.result, DirectWriteResult::open_failed);
  EXPECT_FALSE(missing.system_error.empty());
}

// Runs `body` in a child process with a private mount namespace, so that mounts made there vanish
// with it. Returns the child's message ("" when all went well), or nullopt when this machine does
// not allow a private mount namespace.
std::optional<std::string> in_private_mount_namespace(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe: " + std::string(std::strerror(errno));
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string message;
    if (::unshare(CLONE_NEWNS) != 0) {
      message = "\x01";
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      message = "\x01";
    } else {
      message = body();
    }
    (void)!::write(channel[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string message;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (message == "\x01") return std::nullopt;
  if (!WIFEXITED(status)) return "child process ended abnormally";
  return message;
}

std::string bind_mount(const std::string& source, const std::string& target) {
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return "bind mount: " + std::string(std::strerror(errno));
  }
  return {};
}

#define SKIP_WITHOUT_NAMESPACE(result)                                           \
  if (!(result))                                                                 \
  GTEST_SKIP() << "a private mount namespace is not permitted here (needs root " \
                  "and unshare); the case is not checked"

TEST(AtomicSave, FallsBackToTheDirectWriteWhenEveryRenameFails) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  const std::string holder = folder.file("gehalten");  // stands in for a program holding the file
  write_file(target, "alt");
  write_file(holder, "alt, gehalten");
  const auto started = std::chrono::steady_clock::now();
  const auto message = in_private_mount_namespace([&]() -> std::string {
    // With a file mounted over the target, every rename onto it fails with "busy".
    if (std::string error = bind_mount(holder, target); !error.empty()) return error;
    const auto error = save_file_atomic(target, "neuer Stand");
    if (error) return "save failed: " + *error;
    if (read_file(target) != "neuer Stand") return "target does not hold the new content";
    return {};
  });
  SKIP_WITHOUT_NAMESPACE(message);
  EXPECT_EQ(*message, "");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
  EXPECT_EQ(read_file(holder), "neuer Stand");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"Regal.prcad", "gehalten"}));
}

TEST(AtomicSave, AFullDiskLeavesTheOldFileUnchanged) {
  TestFolder folder;
  const std::string mount_point = folder.file("klein");
  std::filesystem::create_directory(mount_point);
  const auto message = in_private_mount_namespace([&]() -> std::string {
    if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return "tmpfs: " + std::string(std::strerror(errno));
    }
    const std::string target = mount_point + "/Regal.prcad";
    write_file(target, "alt");
    const auto error = save_file_atomic(target, std::string(1 << 20, 'n'));
    if (error != "Der Datenträger ist voll. Die bisherige Datei ist unverändert.") {
      return "unexpected answer: " + error.value_or("success");
    }
    if (read_file(target) != "alt") return "old file changed";
    if (std::filesystem::exists(temporary_path_for(target))) return "temporary file left";
    return {};
  });
  SKIP_WITHOUT_NAMESPACE(message);
  EXPECT_EQ(*message, "");
}

TEST(AtomicSave, WritesDirectlyWhenNoTemporaryFileCanBeMade) {
  TestFolder folder;
  const std::string dir = folder.file("Ordner");
  std::filesystem::create_directory(dir);
  const std::string target = dir + "/Regal.prcad";
  const std::string holder = folder.file("beschreibbar");
  write_file(target, "alt");
  write_file(holder, "alt");
  const auto message = in_private_mount_namespace([&]() -> std::string {
    // The target's folder becomes read-only, while the target itself stays writable.
    if (std::string error = bind_mount(dir, dir); !error.empty()) return error;
    if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return "read-only remount: " + std::string(std::strerror(errno));
    }
    if (std::string error = bind_mount(holder, target); !error.empty()) return error;
    const auto error = save_file_atomic(target, "neu");
    if (error) return "save failed: " + *error;
    return {};
  });
  SKIP_WITHOUT_NAMESPACE(message);
  EXPECT_EQ(*message, "");
  EXPECT_EQ(read_file(holder), "neu");
  EXPECT_EQ(read_file(target), "alt");
  EXPECT_EQ(testing::TestFolder::list(dir), std::vector<std::string>{"Regal.prcad"});
}

TEST(AtomicSave, ReportsWhereTheNewContentIsWhenTheDirectWriteCannotOpen) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  const std::string holder = folder.file("nurlesbar");
  write_file(target, "alt");
  write_file(holder, "alt");
  const auto message = in_private_mount_namespace([&]() -> std::string {
    // A read-only file over the target: renames fail and so does opening it for writing.
    if (std::string error = bind_mount(holder, target); !error.empty()) return error;
    if (::mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return "read-only remount: " + std::string(std::strerror(errno));
    }
    const auto error = save_file_atomic(target, "neu");
    const std::string suffix = " (Die bisherige Datei ist unverändert.)";
    if (!error || error->size() <= suffix.size() ||
        error->compare(error->size() - suffix.size(), suffix.size(), suffix) != 0) {
      return "unexpected answer: " + error.value_or("success");
    }
    return {};
  });
  SKIP_WITHOUT_NAMESPACE(message);
  EXPECT_EQ(*message, "");
  EXPECT_EQ(read_file(holder), "alt");
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"Regal.prcad", "nurlesbar"}));
}

TEST(AtomicSave, KeepsTheTemporaryFileWhenTheDirectWriteFailsAfterOpening) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  write_file(target, "alt");
  const auto message = in_private_mount_namespace([&]() -> std::string {
    // A device that opens for writing but takes no data stands in for a file that breaks mid-write.
    if (std::string error = bind_mount("/dev/full", target); !error.empty()) return error;
    const auto error = save_file_atomic(target, "neuer Stand");
    const std::string marker = ". Der neue Stand liegt in " + temporary_path_for(target);
    if (!error || error->size() <= marker.size() ||
        error->compare(error->size() - marker.size(), marker.size(), marker) != 0) {
      return "unexpected answer: " + error.value_or("success");
    }
    // The temporary file carries this (child) process's id in its name.
    if (read_file(temporary_path_for(target)) != "neuer Stand") return "new content lost";
    return {};
  });
  SKIP_WITHOUT_NAMESPACE(message);
  EXPECT_EQ(*message, "");
  EXPECT_EQ(testing::TestFolder::list(folder.path()).size(), 2u);
  EXPECT_EQ(read_file(target), "alt");
}

}  // namespace
}  // namespace quarvel
