// Fault-injection run of the save, on demand (not part of the test suite):
//   quarvel_save_faults <folder> [rounds]
// Saves into <folder> from child processes and kills them at random moments, half of them within
// 30 ms of the temporary file appearing; saves onto a full small file system and into a
// read-only folder (both in a private mount namespace, when the machine allows one); and does
// the kills for names of up to 255 bytes too. After every round the target must hold the
// complete version just saved or the one before, and leftovers of killed saves must be gone
// after the next save. Prints the counts; exits 1 when a file was found broken, an answer was not
// the expected German text or temporary files were left.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "atomic_save.h"

namespace fs = std::filesystem;
using quarvel::save_file_atomic;

namespace {

struct Counts {
  int saves = 0;            // saves started
  int kills = 0;            // saves killed
  int near_temporary = 0;   // kills within 30 ms after the temporary file appeared
  int whole = 0;            // target files read back and found complete
  int broken = 0;           // target files found neither the old nor the new complete version
  int refused = 0;          // saves answered with an error
  int wrong_answers = 0;    // answers other than the expected German text
  int leftovers_seen = 0;   // temporary files found beside the target after a kill
  int leftovers_after = 0;  // temporary files left after a save that was not killed
};

// Version `v` of the project: `size` bytes, a header naming version and size, then a pattern
// that depends on both, so that any mix of two versions or a cut file is detected.
std::string version(int v, std::size_t size) {
  std::string text = "QRVL-TEST v=" + std::to_string(v) + " n=" + std::to_string(size) + "\n";
  std::minstd_rand fill(static_cast<unsigned>(v * 7919 + size));
  while (text.size() < size) text.push_back(static_cast<char>('a' + fill() % 26));
  text.resize(size);
  return text;
}

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The version the file holds, or -1 when it is not one complete version.
int whole_version(const std::string& content) {
  int v = -1;
  std::size_t n = 0;
  if (std::sscanf(content.c_str(), "QRVL-TEST v=%d n=%zu", &v, &n) != 2) return -1;
  return n == content.size() && content == version(v, n) ? v : -1;
}

int temporaries_beside(const fs::path& folder, const std::string& target_name) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != target_name && name.size() > 4 && name.substr(name.size() - 4) == ".tmp") ++count;
  }
  return count;
}

// Saves in a child; the parent kills it at a random moment and then checks the target.
bool kill_rounds(const fs::path& folder, const std::string& name, int rounds, std::size_t largest,
                 Counts& counts, std::mt19937& random) {
  const std::string target = (folder / name).string();
  if (save_file_atomic(target, version(0, 4096))) return false;
  int newest = 0;
  for (int round = 1; round <= rounds; ++round) {
    const std::size_t size = 64 * 1024 + (largest - 64 * 1024) * round / rounds;
    const std::string content = version(round, size);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(save_file_atomic(target, content) ? 2 : 0);
    ++counts.saves;
    const bool near_temporary = random() % 2 == 0;
    if (near_temporary) {
      // Up to 2 s for the temporary file to appear, then 0-30 ms.
      for (int i = 0; i < 2000 && temporaries_beside(folder, name) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 120000));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const bool killed = WIFSIGNALED(status);
    if (killed) {
      ++counts.kills;
      if (near_temporary) ++counts.near_temporary;
    } else if (WEXITSTATUS(status) != 0) {
      ++counts.wrong_answers;  // a save without a fault failed
    }
    const std::string held_content = read_all(target);
    const int held = whole_version(held_content);
    if (held < 0 || (held != round && held != newest)) {
      std::fprintf(stderr, "round %d: %.20s... broken (%zu bytes, newest saved %d)\n", round,
                   name.c_str(), held_content.size(), newest);
      ++counts.broken;
      // Start again from a whole file, as a user would from a backup.
      if (save_file_atomic(target, version(round, 4096))) return false;
      newest = round;
      continue;
    }
    ++counts.whole;
    if (held == round) newest = round;
    if (killed) {
      counts.leftovers_seen += temporaries_beside(folder, name);
    } else {
      counts.leftovers_after += temporaries_beside(folder, name);
    }
  }
  // One clean save removes what the killed ones left.
  ++counts.saves;
  if (save_file_atomic(target, version(rounds + 1, 4096))) return false;
  if (whole_version(read_all(target)) == rounds + 1) {
    ++counts.whole;
  } else {
    ++counts.broken;
  }
  counts.leftovers_after += temporaries_beside(folder, name);
  return true;
}

// In a private mount namespace: a 4 MB file system and a read-only folder.
bool mounted_rounds(const fs::path& folder, Counts& counts) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
    std::printf("full disk and read-only folder: skipped (no private mount namespace)\n");
    return true;
  }
  const fs::path small = folder / "klein";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=4m") != 0) return false;
  const std::string target = (small / "Regal.prcad").string();
  std::string old = version(1, 1500 * 1024);
  if (save_file_atomic(target, old)) return false;
  for (int v = 2; v < 40; ++v) {
    // Every other new state does not fit beside the old one.
    const std::string content = version(v, (v % 2 ? 800 : 3500) * 1024);
    ++counts.saves;
    const auto error = save_file_atomic(target, content);
    const std::string held = read_all(target);
    if (error) {
      ++counts.refused;
      if (*error != "Der Datenträger ist voll. Die bisherige Datei ist unverändert.")
        ++counts.wrong_answers;
    }
    // Refused: the old file must be whole; saved: the new one.
    if (held == (error ? old : content)) {
      ++counts.whole;
    } else {
      ++counts.broken;
    }
    old = held;
    counts.leftovers_after += temporaries_beside(small, "Regal.prcad");
  }
  const fs::path locked = folder / "schreibgeschützt";
  fs::create_directories(locked);
  const std::string locked_target = (locked / "Regal.prcad").string();
  const std::string locked_old = version(1, 200 * 1024);
  if (save_file_atomic(locked_target, locked_old)) return false;
  if (::mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, locked.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    return false;
  for (int v = 2; v < 12; ++v) {
    ++counts.saves;
    const auto error = save_file_atomic(locked_target, version(v, 300 * 1024));
    if (error) ++counts.refused;
    if (error != "Der Datenträger ist schreibgeschützt. Die bisherige Datei ist unverändert.")
      ++counts.wrong_answers;
    if (read_all(locked_target) == locked_old) {
      ++counts.whole;
    } else {
      ++counts.broken;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder> [rounds]\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  fs::create_directories(folder);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::mt19937 random(4711);
  Counts counts;
  const std::string names[] = {"Regal.prcad", std::string(249, 'L') + ".prcad",
                               std::string(120, 'x') + std::string(60, 'a') + "\u00e4.prcad"};
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const fs::path sub = folder / ("fall-" + std::to_string(i));
    fs::create_directories(sub);
    // The first name grows to 38 MB as the project did; the long names to 8 MB.
    if (!kill_rounds(sub, names[i], i == 0 ? rounds : rounds / 4, i == 0 ? 38 << 20 : 8 << 20,
                     counts, random))
      return 1;
  }
  std::printf(
      "kill rounds: %d saves, %d kills (%d within 30 ms of the temporary file appearing), %d "
      "target files checked whole, %d broken, %d failed without a fault, %d temporary files seen "
      "after kills, %d left after saves that were not killed\n",
      counts.saves, counts.kills, counts.near_temporary, counts.whole, counts.broken,
      counts.wrong_answers, counts.leftovers_seen, counts.leftovers_after);
  const pid_t child = ::fork();
  if (child == 0) {
    Counts mounted;
    const bool ok = mounted_rounds(folder, mounted);
    std::printf(
        "full disk (4 MB) and read-only folder: %d saves, %d refused, %d target files checked "
        "whole, %d broken, %d answers not the expected German text, %d temporary files left\n",
        mounted.saves, mounted.refused, mounted.whole, mounted.broken, mounted.wrong_answers,
        mounted.leftovers_after);
    std::fflush(stdout);
    const bool clean =
        ok && mounted.broken == 0 && mounted.wrong_answers == 0 && mounted.leftovers_after == 0;
    ::_exit(clean ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const bool mounted_clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const bool clean = mounted_clean && counts.broken == 0 && counts.wrong_answers == 0 &&
                     counts.leftovers_after == 0;
  return clean ? 0 : 1;
}
