#include "atomic_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include "faulty_system_calls.h"
#include "system_error_text.h"
#include "temporary_files.h"
#include "test_folder.h"

namespace quarvel {
namespace {

using testing::Call;
using testing::Fault;
using testing::FaultySystemCalls;
using testing::On;
using testing::read_file;
using testing::TestFolder;
using testing::write_file;

// Starts with a space because it is appended directly to the sentence that names the cause.
const std::string kUnchanged = " Die bisherige Datei ist unverändert.";
const std::string kOld = "alter Stand, der erhalten bleiben muss";

// Each fault with what the save must answer and leave behind. The old file is byte-identical
// whenever the answer says so, and no temporary file stays unless the answer names it.
TEST(AtomicSave, EveryFailedStepReachesTheUserAndTheOldFileSurvivesUnlessTheAnswerSaysOtherwise) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    std::string answer;  // "" = saved; "<new state>" = the in-place write failed after opening
    std::string target;  // content of the target afterwards
  };
  const std::string neu = "neuer Stand";
  // Carries no count, so the refusal outlasts the retries and forces the in-place write; the entry
  // with a count of 1 below is refused once and then succeeds.
  const Fault held{Call::rename, On::target, EBUSY};  // a program holds the target
  // The first fault of a case matters beyond its effect: the check at the end of the loop reads
  // only faults[0] to decide whether an in-place write was due, so `held` has to come before the
  // fault that hits the in-place write.
  const Case cases[] = {
      {"temporary: write fails",
       {{Call::write, On::temporary, EIO}},
       "Lese- oder Schreibfehler des Datenträgers." + kUnchanged,
       kOld},
      {"temporary: write takes nothing",
       {{Call::write, On::temporary, 0}},
       "Lese- oder Schreibfehler des Datenträgers." + kUnchanged,
       kOld},
      {"temporary: flush fails",
       {{Call::fsync, On::temporary, EIO}},
       "Lese- oder Schreibfehler des Datenträgers." + kUnchanged,
       kOld},
      {"temporary: close reports a failed write-back",
       {{Call::close, On::temporary, EIO}},
       "Lese- oder Schreibfehler des Datenträgers." + kUnchanged,
       kOld},
      {"temporary: name too long",
       {{Call::open, On::temporary, ENAMETOOLONG}},
       "Der Dateiname ist zu lang." + kUnchanged,
       kOld},
      {"temporary: folder read-only",
       {{Call::open, On::temporary, EROFS}},
       "Der Datenträger ist schreibgeschützt." + kUnchanged,
       kOld},
      {"temporary: no permission",
       {{Call::open, On::temporary, EACCES}},
       "Keine Berechtigung für diesen Ordner." + kUnchanged,
       kOld},
      {"temporary: folder gone",
       {{Call::open, On::temporary, ENOENT}},
       "Den Ordner gibt es nicht." + kUnchanged,
       kOld},
      {"temporary: disk full",
       {{Call::write, On::temporary, ENOSPC}},
       "Der Datenträger ist voll. Die bisherige Datei ist unverändert.",
       kOld},
      {"temporary: quota full at close",
       {{Call::close, On::temporary, EDQUOT}},
       "Der Datenträger ist voll. Die bisherige Datei ist unverändert.",
       kOld},
      {"temporary: unusual failure",
       {{Call::write, On::temporary, ESTALE}},
       "Fehler des Betriebssystems: " + std::generic_category().message(ESTALE) + "." + kUnchanged,
       kOld},
      {"temporary: interrupted write and flush are repeated",
       {{Call::write, On::temporary, EINTR, 2}, {Call::fsync, On::temporary, EINTR, 1}},
       "",
       neu},
      {"rename: disk error is no reason to write in place",
       {{Call::rename, On::target, EIO}},
       "Lese- oder Schreibfehler des Datenträgers." + kUnchanged,
       kOld},
      {"rename: held once, then free", {{Call::rename, On::target, EBUSY, 1}}, "", neu},
      {"folder flush fails after the rename",
       {{Call::fsync, On::folder, EIO}},
       "Lese- oder Schreibfehler des Datenträgers. Die Datei ist ersetzt, ihr neuer Stand ist "
       "aber vielleicht nicht dauerhaft gespeichert.",
       neu},
      {"folder flush not supported", {{Call::fsync, On::folder, EINVAL}}, "", neu},
      {"held: written in place", {held}, "", neu},
      {"held: in-place open refused",
       {held, {Call::open, On::target, EACCES}},
       "Keine Berechtigung für diesen Ordner. (Die bisherige Datei ist unverändert.)",
       kOld},
      {"held: in-place cut fails", {held, {Call::ftruncate, On::target, EIO}}, "<new state>", kOld},
      {"held: in-place write fails", {held, {Call::write, On::target, EIO}}, "<new state>", ""},
      {"held: in-place flush fails", {held, {Call::fsync, On::target, EIO}}, "<new state>", neu},
      {"held: in-place close fails", {held, {Call::close, On::target, EIO}}, "<new state>", neu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    const std::string target = folder.file("Regal.prcad");
    write_file(target, kOld);
    FaultySystemCalls calls(target, c.faults);
    const std::optional<std::string> answer = save_file_atomic(target, neu, calls);
    const std::string temporary = temporary_path_for(target);
    // Once the target has been opened for writing, its content depends on how far the write got: a
    // failed cut leaves the old text, a failed write leaves it empty, a failed flush or close
    // leaves the new text. In all of these the temporary file must survive, as it may be the one
    // complete copy.
    if (c.answer == "<new state>") {
      EXPECT_EQ(answer,
                "Lese- oder Schreibfehler des Datenträgers. Der neue Stand liegt in " + temporary);
      EXPECT_EQ(read_file(temporary), neu);
    } else {
      // A successful save returns nullopt, which becomes "" here and so matches the table's mark
      // for "saved". The exact list of entries also proves that no temporary file stayed behind.
      EXPECT_EQ(answer.value_or(""), c.answer);
      EXPECT_EQ(folder.entries(), std::vector<std::string>{"Regal.prcad"});
    }
    EXPECT_EQ(read_file(target), c.target);
    // Writing in place happens only after a complete temporary file could not replace the target.
    const bool refused_rename = !c.faults.empty() && c.faults[0].call == Call::rename &&
                                c.faults[0].error == EBUSY && c.faults[0].times > 1;
    EXPECT_EQ(calls.target_write_opens > 0, refused_rename);
  }
}

TEST(AtomicSave, ARefusedPermissionChangeFailsOnlyWhereTheNewFileWouldBeOpenToMore) {
  // With the mask below, a new file gets 0666 & ~022 = 0644. Against an old 0600 that would let
  // group and others read, so the refused fchmod has to fail the save; against an old 0666 it is
  // merely stricter, so the save goes through.
  for (const mode_t old_mode : {mode_t{0600}, mode_t{0666}}) {
    SCOPED_TRACE(old_mode);
    TestFolder folder;
    const std::string target = folder.file("privat.prcad");
    write_file(target, kOld);
    // Set by chmod because the bits given at creation are filtered by the umask.
    ASSERT_EQ(::chmod(target.c_str(), old_mode), 0);
    // The umask belongs to the whole process, so it is put back right after the save, before the
    // expectations run.
    const mode_t mask = ::umask(022);  // new files 0644: more than 0600, less than 0666
    FaultySystemCalls calls(target, {{Call::fchmod, On::temporary, EPERM}});
    const std::optional<std::string> answer = save_file_atomic(target, "neu", calls);
    ::umask(mask);
    if (old_mode == 0600) {
      EXPECT_EQ(answer, "Keine Berechtigung für diesen Ordner." + kUnchanged);
      EXPECT_EQ(read_file(target), kOld);
      EXPECT_EQ(folder.entries(), std::vector<std::string>{"privat.prcad"});
    } else {
      EXPECT_EQ(answer, std::nullopt);
      EXPECT_EQ(read_file(target), "neu");
    }
  }
}

// Notes the permission bits of a file as it is created and whenever bytes go into one.
class ModeWatchingCalls : public FaultySystemCalls {
 public:
  using FaultySystemCalls::FaultySystemCalls;
  int open(const char* path, int flags, mode_t mode) override {
    const int fd = FaultySystemCalls::open(path, flags, mode);
    // With O_EXCL a successful open means the file was created by this very call, so these are its
    // first bits. An in-place open of an existing target is not noted here; its bits count from
    // the first write on.
    if (fd >= 0 && (flags & O_EXCL)) watch(fd);
    return fd;
  }
  ssize_t write(int fd, const void* data, size_t size) override {
    // Looks before the bytes go in, so a file that is narrowed only after its content was written
    // is caught.
    watch(fd);
    return FaultySystemCalls::write(fd, data, size);
  }
  int fsync(int fd) override {
    watch(fd);
    return FaultySystemCalls::fsync(fd);
  }
  // A set, so one deviating moment is enough to add a second value and break the comparison with
  // {0600}.
  std::set<mode_t> seen;

 private:
  void watch(int fd) {
    struct stat info {};
    // Asks through the descriptor, which stays right when the name changes. The folder is flushed
    // through the same fsync and is left out by S_ISREG. The mask 07777 keeps the set-id and
    // sticky bits as well as the nine permission bits.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) seen.insert(info.st_mode & 07777);
  }
};

mode_t mode_of(const std::string& path) {
  struct stat info {};
  // A missing file gives 0, the same value the cases below use for "there is no old file".
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A private file (a key) is the user's alone from its creation on, whatever the umask, and with
// in-place writing ruled out a refused rename leaves the old file as it was.
TEST(AtomicSave, APrivateFileIsTheUsersAloneFromItsCreationOn) {
  struct Case {
    const char* what;
    mode_t old_mode;  // 0: there is no old file
    bool in_place;
    std::optional<std::string> answer;
  };
  const std::string busy = system_error_text(EBUSY) + kUnchanged;
  const Case cases[] = {
      {"a new file", 0, false, std::nullopt},
      {"replacing a file open to everyone", 0666, false, std::nullopt},
      {"every rename refused, not written in place", 0644, false, busy},
      {"every rename refused, written in place", 0644, true, std::nullopt},
  };
  const mode_t mask = ::umask(0);  // new files would be open to everyone
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestFolder folder;
    const std::string target = folder.file("device-key.pem");
    if (c.old_mode) {
      write_file(target, kOld);
      ASSERT_EQ(::chmod(target.c_str(), c.old_mode), 0);
    }
    std::vector<Fault> faults;
    // Renames are refused in the two cases that need it: the one that expects an error and the one
    // that expects the in-place write. The first two cases run without a fault.
    if (c.answer || c.in_place) faults.push_back({Call::rename, On::target, EBUSY});
    ModeWatchingCalls calls(target, faults);
    const SaveOptions options{.mode = 0600, .write_in_place_when_refused = c.in_place};
    EXPECT_EQ(save_file_atomic(target, "geheim", options, calls), c.answer);
    // Covers the in-place case too: the old target has 0644 there, so its bits must already be
    // 0600 when the first byte is written into it.
    EXPECT_EQ(calls.seen, std::set<mode_t>{0600});
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"device-key.pem"});
    EXPECT_EQ(read_file(target), c.answer ? kOld : "geheim");
    // A failed save must not touch the old file's bits either: the third case still expects 0644,
    // the others 0600.
    EXPECT_EQ(mode_of(target), c.answer ? c.old_mode : 0600);
    EXPECT_EQ(calls.target_write_opens > 0, c.in_place);
  }
  // umask returns the previous mask, so a 0 here shows that the saves left the process's mask as
  // it was set above.
  EXPECT_EQ(::umask(mask), 0u);
}

TEST(AtomicSave, TriesTheRenameFiveTimesOverTheScheduleBeforeWritingInPlace) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  write_file(target, kOld);
  FaultySystemCalls calls(target, {{Call::rename, On::target, EBUSY}});
  ASSERT_EQ(save_file_atomic(target, "neu", calls), std::nullopt);
  EXPECT_EQ(calls.renames, 5);
  // The sum of the pauses between the five tries. The test with a real mounted file expects the
  // same 1400 ms as its least running time.
  EXPECT_EQ(calls.waited, std::chrono::milliseconds(1400));
  EXPECT_EQ(read_file(target), "neu");
}

TEST(SystemErrorText, CommonCausesAreGermanOthersCarryTheSystemsText) {
  // EACCES and EPERM, ENOENT and ENOTDIR, ENOSPC and EDQUOT, EMFILE and ENFILE share a text in
  // pairs. EXDEV stands for the errors without a German text of their own, where the system's
  // English message is put behind a German lead-in.
  const std::pair<int, std::string> cases[] = {
      {EROFS, "Der Datenträger ist schreibgeschützt."},
      {ENAMETOOLONG, "Der Dateiname ist zu lang."},
      {ENOENT, "Den Ordner gibt es nicht."},
      {ENOTDIR, "Den Ordner gibt es nicht."},
      {ENOSPC, "Der Datenträger ist voll."},
      {EDQUOT, "Der Datenträger ist voll."},
      {EACCES, "Keine Berechtigung für diesen Ordner."},
      {EPERM, "Keine Berechtigung für diesen Ordner."},
      {EIO, "Lese- oder Schreibfehler des Datenträgers."},
      {EFBIG, "Die Datei ist zu groß für diesen Datenträger."},
      {EMFILE, "Zu viele Dateien gleichzeitig geöffnet – bitte später erneut versuchen."},
      {ENFILE, "Zu viele Dateien gleichzeitig geöffnet – bitte später erneut versuchen."},
      {EXDEV, "Fehler des Betriebssystems: Invalid cross-device link."},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(system_error_text(error), text) << error;
}

// Valid UTF-8 throughout, no sequence cut (a cut leaves a lead byte without its followers).
bool whole_utf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    // Without the cast a signed char would make 0xC3, the first byte of "ä", negative, and it
    // would pass for a one-byte character.
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence: 'R' (0x52) is 1, 0xC3 is 2, 0xE2 is 3, 0xF0
    // is 4.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Catches a cut at the very end: a lone 0xC3 as the last byte asks for two bytes where one is
    // left.
    if (i + length > text.size()) return false;
    // Catches a cut in the middle, where other text follows: after 0xC3 a '.' (0x2E) gives 0x2E &
    // 0xC0 = 0 instead of 0x80.
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

TEST(TemporaryName, StaysWithinTheNameLimitRecognisableAndDistinct) {
  EXPECT_EQ(temporary_name("Regal.prcad", 4711, 255), ".Regal.prcad.4711.tmp");
  std::string umlauts;
  while (umlauts.size() < 254) umlauts += "ä";
  // The frame of dot, dot and ".tmp" takes 6 bytes plus the digits of the process id. So 243 bytes
  // fit with id 7 (250) but not with a seven-digit id (256), and the longer names have to be
  // shortened. The two umlaut names start their two-byte letters at even and at odd offsets, so
  // wherever the cut falls, it would split a letter in one of them.
  const std::string names[] = {std::string(243, 'R'), std::string(250, 'R') + ".prc",
                               std::string(255, 'R'), umlauts, "x" + umlauts.substr(0, 252)};
  for (const std::string& name : names) {
    for (const pid_t pid : {pid_t{7}, pid_t{4194304}}) {
      const std::string temporary = temporary_name(name, pid, 255);
      SCOPED_TRACE(temporary);
      EXPECT_LE(temporary.size(), 255u);
      // However much is cut, the dot and the first 100 bytes of the name remain, so a user can
      // still tell which file it belongs to.
      EXPECT_EQ(temporary.substr(0, 101), "." + name.substr(0, 100));
      // The process id has to survive the shortening whole, since the cleanup of leftovers depends
      // on it.
      const std::string end = "." + std::to_string(pid) + ".tmp";
      EXPECT_EQ(temporary.substr(temporary.size() - end.size()), end);
      EXPECT_TRUE(whole_utf8(temporary));
    }
  }
  // Long names that differ only near their end keep distinct temporary files.
  EXPECT_NE(temporary_name(std::string(250, 'R') + "a", 7, 255),
            temporary_name(std::string(250, 'R') + "b", 7, 255));
}

TEST(AtomicSave, ALongNameIsSavedThroughTheTemporaryFileSoAFailedWriteKeepsTheOldFile) {
  TestFolder folder;
  for (const std::size_t length : {243, 250, 255}) {
    // ".prcad" takes 6 bytes, so the whole name has exactly `length` bytes, up to the usual limit
    // of 255.
    const std::string target = folder.file(std::string(length - 6, 'R') + ".prcad");
    SCOPED_TRACE(length);
    write_file(target, kOld);
    // The first write of the save, whichever file it goes to, breaks off.
    FaultySystemCalls broken(target, {{Call::write, On::any, EIO, 1}});
    // Had the save skipped the temporary file because of the long name, the fault would have
    // struck the target after its old content was cut away.
    EXPECT_EQ(save_file_atomic(target, "neu", broken),
              "Lese- oder Schreibfehler des Datenträgers." + kUnchanged);
    EXPECT_EQ(read_file(target), kOld);
    EXPECT_EQ(broken.target_write_opens, 0);

    // The same name must also save without a fault, here with the real system calls.
    ASSERT_EQ(save_file_atomic(target, "neu"), std::nullopt);
    EXPECT_EQ(read_file(target), "neu");
    // With the target gone the folder must be empty, which shows that neither of the two saves
    // left a file; it also clears the folder for the next length.
    std::filesystem::remove(target);
    EXPECT_TRUE(folder.entries().empty());
  }
}

// A process id that belonged to a process that has ended (reaped, so it is free again).
pid_t ended_process() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
  // otherwise run or be written twice.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The id is free only after the waitpid above; until then the ended child would still occupy it
  // as a zombie.
  return child;
}

TEST(AtomicSave, RemovesTheLeftoversOfEndedProcessesForTheSameTarget) {
  TestFolder folder;
  // 246 bytes, so with a process id of four or more digits the temporary name is a shortened one,
  // and the cleanup has to recognise that form too.
  const std::string long_name = std::string(240, 'L') + ".prcad";
  const std::string target = folder.file("Regal.prcad");
  const pid_t ended = ended_process();
  // The parent of the test process, which is still running while the test does.
  const pid_t running = ::getppid();
  const auto leftover = [&](const std::string& name, pid_t pid) {
    const std::string path = folder.file(temporary_name(name, pid, 255));
    write_file(path, "halber Stand");
    return path;
  };
  write_file(target, kOld);
  write_file(folder.file(long_name), kOld);
  const std::string gone = leftover("Regal.prcad", ended);
  const std::string gone_long = leftover(long_name, ended);
  const std::string alive = leftover("Regal.prcad", running);
  const std::string other_target = leftover("Schrank.prcad", ended);
  // No process here is meant to have this id, so it is the lock that has to keep the file.
  const std::string locked = leftover("Regal.prcad", ended + 1'000'000);  // another computer
  // The flock lasts as long as this descriptor is open, so it is closed only after both saves.
  // Opening for reading is enough for an exclusive flock.
  const int lock = ::open(locked.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // Has the prefix and the ending of a temporary name, but "x" before the digits, so it is not a
  // process id and the file belongs to someone else.
  const std::string lookalike = folder.file(".Regal.prcad.x" + std::to_string(ended) + ".tmp");
  write_file(lookalike, "fremd");

  // Each save clears up for its own target only, so it takes two saves to remove both leftovers,
  // and the one for "Schrank.prcad" stays.
  ASSERT_EQ(save_file_atomic(target, "neu"), std::nullopt);
  ASSERT_EQ(save_file_atomic(folder.file(long_name), "neu"), std::nullopt);
  ::close(lock);

  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_FALSE(std::filesystem::exists(gone_long));
  for (const std::string& kept : {alive, other_target, locked, lookalike})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  // The two saved files and the four kept ones.
  EXPECT_EQ(folder.entries().size(), 6u);
}

TEST(AtomicSave, LeavesNoTemporaryFileAndReplacesTheContent) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  // Longer than the new content, so old bytes left behind the new ones would show.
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
  // Lies at the very path this process will use. Were it opened without being emptied, "neu" would
  // be followed by the remaining x's.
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
  // A rename onto the link's own path would replace the link with a plain file and leave the old
  // content in the real one, so the save has to follow the link first.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(real), "neu");
}

TEST(AtomicSave, KeepsThePermissionsOfTheReplacedFile) {
  TestFolder folder;
  const std::string target = folder.file("privat.prcad");
  write_file(target, "alt");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // The rename brings the temporary file's own bits along, so the 0600 of the old file must be
  // carried over to it beforehand.
  ASSERT_EQ(save_file_atomic(target, "neu"), std::nullopt);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AtomicSave, ReadersSeeTheOldOrTheNewCompleteContent) {
  TestFolder folder;
  const std::string target = folder.file("Regal.prcad");
  // The versions differ in length and letter, so a partly written file or a mixture equals neither
  // of them.
  const std::string versions[] = {std::string(3 << 20, 'a'), std::string(2 << 20, 'b')};
  write_file(target, versions[0]);

  // A reader that opened the file before the save keeps the old content in full.
  FILE* early = std::fopen(target.c_str(), "rb");
  // The rename only takes the name away from the old file; its content lives on as long as this
  // handle is open.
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
    // Round 0 writes version 1, because version 0 is already in place; so each save really changes
    // the content.
    ASSERT_EQ(save_file_atomic(target, versions[(round + 1) % 2]), std::nullopt);
  }
  done = true;
  reader.join();

  // One byte larger than the old version, so that a file that had grown would be noticed and not
  // cut to the expected size.
  std::string old_content(versions[0].size() + 1, '\0');
  const std::size_t got = std::fread(old_content.data(), 1, old_content.size(), early);
  std::fclose(early);
  old_content.resize(got);
  EXPECT_EQ(old_content, versions[0]);
  // Without a finished read the count of torn ones would be 0 for no reason.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

TEST(DirectWrite, CutsAndWritesOrLeavesTheFileAloneWhenItCannotOpen) {
  TestFolder folder;
  const std::string target = folder.file("a.nc");
  write_file(target, "langer alter Inhalt");
  // The new content is shorter than the old, so the write passes only if the file was cut first.
  EXPECT_EQ(write_file_direct(target, "kurz").result, DirectWriteResult::written);
  EXPECT_EQ(read_file(target), "kurz");
  // The folder "fehlt" does not exist, so the open fails.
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
  // The child does the mounting because leaving a namespace by ending the process undoes the
  // mounts even when the body returns early. Expectations made in the child would not reach this
  // process, so the body reports by text.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string message;
    // Needs a privilege that ordinary users lack. Making "/" private afterwards matters as well:
    // with shared propagation the mounts would spread to the rest of the system. If either is
    // refused, the single byte 0x01 is sent as a mark that no body's message uses.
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
  // read returns 0 only when no write end is open any more, hence the close of this process's own
  // end above. Reading comes before waitpid so that a long message cannot fill the pipe and leave
  // both processes waiting for each other.
  ssize_t n;
  while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0) message.append(buffer, n);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (message == "\x01") return std::nullopt;
  // A child that was killed may have sent nothing, which would otherwise look like success.
  if (!WIFEXITED(status)) return "child process ended abnormally";
  return message;
}

std::string bind_mount(const std::string& source, const std::string& target) {
  // Lays `source` over `target`: within the namespace the path then shows the source file, while
  // the file underneath is hidden and unchanged. For the parent process the path still shows the
  // file underneath.
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return "bind mount: " + std::string(std::strerror(errno));
  }
  return {};
}

// Tests whether there is a result at all, so an empty message, meaning success, does not skip.
// GTEST_SKIP returns from the function it stands in, so the macro belongs directly in the body of
// a test.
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
  // The real pauses between the tries have to pass in the child before it writes in place.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400));
  // The in-place write went through the mount into the holder's file, so the new content is found
  // there after the mount is gone.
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
    // 1 MiB against a file system of 64 KiB, so the temporary file cannot be completed.
    const auto error = save_file_atomic(target, std::string(1 << 20, 'n'));
    if (error != "Der Datenträger ist voll. Die bisherige Datei ist unverändert.") {
      return "unexpected answer: " + error.value_or("success");
    }
    if (read_file(target) != "alt") return "old file changed";
    // Checked in the child, because the small file system and the process id in the name exist
    // only there.
    if (std::filesystem::exists(temporary_path_for(target))) return "temporary file left";
    return {};
  });
  SKIP_WITHOUT_NAMESPACE(message);
  EXPECT_EQ(*message, "");
}

TEST(AtomicSave, AReadOnlyFolderLeavesTheOldFileAndSaysWhyEvenWhenTheFileIsWritable) {
  TestFolder folder;
  const std::string dir = folder.file("Ordner");
  std::filesystem::create_directory(dir);
  const std::string target = dir + "/Regal.prcad";
  const std::string holder = folder.file("beschreibbar");
  write_file(target, "alt");
  write_file(holder, "alt");
  const auto message = in_private_mount_namespace([&]() -> std::string {
    // The target's folder becomes read-only, while the target itself stays writable: writing it
    // in place could be cut off half-way, so the save does not.
    if (std::string error = bind_mount(dir, dir); !error.empty()) return error;
    // Read-only takes effect only on a remount of an existing mount, which is why the folder is
    // first mounted onto itself; the rest of the file system stays writable.
    if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return "read-only remount: " + std::string(std::strerror(errno));
    }
    // Comes after the remount and is a mount of its own, so the target stays writable inside the
    // read-only folder.
    if (std::string error = bind_mount(holder, target); !error.empty()) return error;
    const auto error = save_file_atomic(target, "neu");
    if (error != "Der Datenträger ist schreibgeschützt. Die bisherige Datei ist unverändert.")
      return "unexpected answer: " + error.value_or("success");
    return {};
  });
  SKIP_WITHOUT_NAMESPACE(message);
  EXPECT_EQ(*message, "");
  // The holder would show an in-place write, the target underneath a replaced file; both must be
  // old.
  EXPECT_EQ(read_file(holder), "alt");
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
    // Only the ending is compared, since the cause before it is the system's. The size check
    // demands that some cause is named at all.
    if (!error || error->size() <= suffix.size() ||
        error->compare(error->size() - suffix.size(), suffix.size(), suffix) != 0) {
      return "unexpected answer: " + error.value_or("success");
    }
    return {};
  });
  SKIP_WITHOUT_NAMESPACE(message);
  EXPECT_EQ(*message, "");
  EXPECT_EQ(read_file(holder), "alt");
  // The old file is whole, so the temporary file is not needed and must be gone.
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
    // Built in the child, so that the path carries the same process id as the one the save used.
    const std::string marker = " Der neue Stand liegt in " + temporary_path_for(target);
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
  // The target and the temporary file that was kept. They are counted rather than named because
  // the name holds the child's process id.
  EXPECT_EQ(testing::TestFolder::list(folder.path()).size(), 2u);
  // The device was only laid over the target, so the file underneath still has its old content.
  EXPECT_EQ(read_file(target), "alt");
}

}  // namespace
}  // namespace quarvel
