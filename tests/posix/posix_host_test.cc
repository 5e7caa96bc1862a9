// The POSIX host against the real system: names in a real directory, the
// free space, commands, a key from a pipe, standard output to a dead pipe,
// and the code page's glyphs.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "expected_screens.h"
#include "game_directory.h"
#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/posix/write_fully.h"
#include "read_file.h"

namespace {

// Works in the game directory of a fresh temporary one, by default below the
// system's temporary directory.
class InGameDirectory {
  public:
    explicit InGameDirectory(const std::string& parent = "") : dir_(parent) {
        if (getcwd(previous_, sizeof previous_) == nullptr) previous_[0] = 0;
        changed_ = chdir(dir_.game().c_str()) == 0;
    }
    ~InGameDirectory() {
        if (previous_[0] != 0) {
            EXPECT_EQ(chdir(previous_), 0);
        }
    }
    bool entered() const { return changed_; }
    const harness::GameDirectory& dir() const { return dir_; }

  private:
    harness::GameDirectory dir_;
    char previous_[4096];
    bool changed_ = false;
};

class InTemporaryDirectory : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(here_.entered()); }
    static void make_file(const std::string& name) { std::ofstream(name) << "data"; }

    InGameDirectory here_;
};

// Runs a line through the host and gives its exit status, or -1 when it
// did not run.
int run_command(const char* line) {
    command_result result = host_run_command(line, nullptr, nullptr);
    return result.outcome == command_ran ? result.status : -1;
}

struct entry_case {
    const char* what;
    const char* setup;  // shell commands run in the directory
    int exists;
    int error_number;
};
void PrintTo(const entry_case& c, std::ostream* out) { *out << c.what; }

class FileExists : public InTemporaryDirectory,
                   public ::testing::WithParamInterface<entry_case> {};

TEST_P(FileExists, FindsTheNameWithoutRegardToCase) {
    ASSERT_EQ(std::system(GetParam().setup), 0);
    int error_number = 0;
    EXPECT_EQ(host_find_file("BALEM_FX.WAD", &error_number) == file_found, GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileExists,
    ::testing::Values(
        entry_case{"exact_case", "touch BALEM_FX.WAD", 1, 0},
        entry_case{"other_case", "touch BALEM_fx.wad", 1, 0},
        entry_case{"lower_case_directory", "mkdir balem_fx.wad", 1, 0},
        entry_case{"read_only_empty_file", "touch BALEM_FX.WAD && chmod 0 BALEM_FX.WAD", 1, 0},
        entry_case{"link_to_a_file", "touch target && ln -s target balem_FX.wad", 1, 0},
        entry_case{"dangling_link_is_not_there", "ln -s nowhere BALEM_FX.WAD", 0, 2},
        entry_case{"dangling_link_in_other_case", "ln -s nowhere balem_fx.wad", 0, 2},
        entry_case{"absent", "touch BALEM_FX.WA BALEM_FX.WAD.old", 0, 2}),
    ::testing::PrintToStringParamName());

TEST_F(InTemporaryDirectory, ANameUnderAFileIsNotThere) {
    make_file("DOOM2");
    int error_number = 0;
    EXPECT_EQ(host_find_file("DOOM2/DOOM2.WAD", &error_number), file_absent)
        << "ENOTDIR counts as not there";
}

struct wad_case {
    const char* what;
    const char* setup;  // shell commands run in the directory
    wad_state state;
};
void PrintTo(const wad_case& c, std::ostream* out) { *out << c.what; }

class CheckWad : public InTemporaryDirectory, public ::testing::WithParamInterface<wad_case> {};

// A PWAD of one 4-byte lump, in shell: header, data, directory.
#define WHOLE_WAD "printf 'PWAD\\001\\000\\000\\000\\020\\000\\000\\000DATA" \
                  "\\014\\000\\000\\000\\004\\000\\000\\000LUMP\\000\\000\\000\\000'"

TEST_P(CheckWad, TrustsOnlyAWholeRegularFile) {
    ASSERT_EQ(std::system(GetParam().setup), 0);
    EXPECT_EQ(host_check_wad("BALEM_FX.WAD"), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckWad,
    ::testing::Values(
        wad_case{"whole", WHOLE_WAD " > BALEM_FX.WAD", wad_whole},
        wad_case{"whole_in_other_case", WHOLE_WAD " > balem_fx.wad", wad_whole},
        wad_case{"link_to_a_whole_file", WHOLE_WAD " > target && ln -s target BALEM_FX.WAD",
                 wad_whole},
        wad_case{"cut_short", WHOLE_WAD " | head -c 30 > BALEM_FX.WAD", wad_not_whole},
        // Whole WADs that no build is: the host asks for a sprite build.
        wad_case{"an_iwad", WHOLE_WAD " | sed 's/^PWAD/IWAD/' > BALEM_FX.WAD", wad_not_whole},
        wad_case{"no_lumps", "printf 'PWAD\\000\\000\\000\\000\\014\\000\\000\\000' > BALEM_FX.WAD",
                 wad_not_whole},
        wad_case{"empty", "touch BALEM_FX.WAD", wad_not_whole},
        wad_case{"directory", "mkdir BALEM_FX.WAD", wad_not_whole},
        wad_case{"fifo", "mkfifo BALEM_FX.WAD", wad_not_whole},
        wad_case{"dangling_link", "ln -s nowhere BALEM_FX.WAD", wad_absent},
        wad_case{"absent", "touch BALEM_FX.WA", wad_absent}),
    ::testing::PrintToStringParamName());

TEST_F(InTemporaryDirectory, RemoveFileLeavesTheUsersLinksAlone) {
    int error_number = 0;
    ASSERT_EQ(symlink("nowhere", "BALEM_FX.WAD"), 0);
    EXPECT_EQ(host_remove_file("BALEM_FX.WAD", &error_number), nothing_to_remove);
    struct stat status;
    EXPECT_EQ(lstat("BALEM_FX.WAD", &status), 0) << "a dangling link stays";
    make_file("target");
    ASSERT_EQ(unlink("BALEM_FX.WAD"), 0);
    ASSERT_EQ(symlink("target", "balem_fx.wad"), 0);
    EXPECT_EQ(host_remove_file("BALEM_FX.WAD", &error_number), nothing_to_remove);
    EXPECT_EQ(lstat("balem_fx.wad", &status), 0);
    EXPECT_EQ(access("target", F_OK), 0);
}

TEST_F(InTemporaryDirectory, RemoveFileTakesTheFileInAnyCaseButNeverADirectory) {
    int error_number = 0;
    make_file("BALEM_fx.wad");
    make_file("keep.wad");
    EXPECT_EQ(host_remove_file("BALEM_FX.WAD", &error_number), file_removed);
    EXPECT_NE(access("BALEM_fx.wad", F_OK), 0);
    EXPECT_EQ(access("keep.wad", F_OK), 0);
    EXPECT_EQ(host_remove_file("BALEM_FX.WAD", &error_number), nothing_to_remove)
        << "nothing left to remove";

    ASSERT_EQ(mkdir("BALEM_FX.WAD", 0755), 0);
    EXPECT_EQ(host_remove_file("BALEM_FX.WAD", &error_number), nothing_to_remove);
    struct stat status;
    EXPECT_EQ(stat("BALEM_FX.WAD", &status), 0);
}

struct plain_case {
    const char* what;
    const char* setup;  // shell commands run in the directory
    int plain;
};

class PlainFileOrAbsent : public InTemporaryDirectory,
                          public ::testing::WithParamInterface<plain_case> {};

// What the shell's "> NULL" may write without following anything.
TEST_P(PlainFileOrAbsent, OnlyWhenNothingWouldBeFollowed) {
    ASSERT_EQ(std::system(GetParam().setup), 0);
    EXPECT_EQ(host_plain_file_or_absent("NULL"), GetParam().plain != 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainFileOrAbsent,
    ::testing::Values(
        plain_case{"absent", "touch NULLS nul", 1},
        plain_case{"regular_file", "echo log > NULL", 1},
        plain_case{"regular_file_in_lower_case", "echo log > null", 1},
        plain_case{"link_to_a_file", "touch target && ln -s target NULL", 0},
        plain_case{"link_in_lower_case", "touch target && ln -s target null", 0},
        plain_case{"hard_link", "touch target && ln target NULL", 0},
        plain_case{"dangling_link", "ln -s nowhere NULL", 0},
        plain_case{"link_loop", "ln -s NULL NULL", 0},
        plain_case{"directory", "mkdir NULL", 0},
        plain_case{"fifo", "mkfifo NULL", 0}),
    [](const auto& info) { return std::string(info.param.what); });

// The lock file that the installation lock needs while it is held.
constexpr char lock_file[] = ".balemire-installing";

// Another launcher's hold on the lock file of that name.
int hold_lock_file() {
    const int fd = open(lock_file, O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    return fd;
}

bool lock_file_there() {
    struct stat status;
    return lstat(lock_file, &status) == 0;
}

TEST_F(InTemporaryDirectory, TheInstallationLockIsHeldUntilReleasedAndLeavesNothing) {
    ASSERT_EQ(host_lock_installation(false), lock_held);
    EXPECT_STREQ(host_lock_file(), lock_file);
    struct stat status;
    ASSERT_EQ(lstat(lock_file, &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "no other user may open it";
    int other = open(lock_file, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "another launcher finds it taken";
    // No descriptor of the lock file reaches a command.
    EXPECT_EQ(run_command("for fd in /proc/$$/fd/*; do "
                          "case \"$(readlink \"$fd\")\" in *balemire-installing*) exit 1;; "
                          "esac; done; exit 0"),
              0);
    host_unlock_installation();
    EXPECT_FALSE(lock_file_there()) << "the lock file is gone";
    close(other);
}

// Waiting, the host answers every slice: "taken" while the other holds it,
// and "held" in the slice after the other has finished.
TEST_F(InTemporaryDirectory, TheInstallationLockWaitsForAnotherLauncherASliceAtATime) {
    const int other = hold_lock_file();
    EXPECT_EQ(host_lock_installation(false), lock_taken);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(host_lock_installation(true), lock_taken) << "held all through the slice";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10))
        << "a slice, not for ever";
    // The other one finishes once this one waits (it then takes SIGTERM to
    // give the terminal back) and removes its file, as it does.
    std::thread finishing([other] {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        struct sigaction now {};
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sigaction(SIGTERM, nullptr, &now);
        } while (now.sa_handler == SIG_DFL && std::chrono::steady_clock::now() < limit);
        unlink(lock_file);
        close(other);
    });
    lock_outcome outcome = lock_taken;
    for (int slice = 0; slice < 300 && outcome == lock_taken; ++slice)
        outcome = host_lock_installation(true);
    finishing.join();
    EXPECT_EQ(outcome, lock_held);
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the wait's handler goes with the wait";
    EXPECT_TRUE(lock_file_there()) << "a file of its own";
    host_unlock_installation();
    EXPECT_FALSE(lock_file_there());
}

// A launcher that removed its file while a waiter held a descriptor of it:
// the waiter's lock on the old file would not keep a third one out.
TEST_F(InTemporaryDirectory, TheInstallationLockCountsOnlyTheFileOfItsName) {
    const int first = hold_lock_file();
    EXPECT_EQ(host_lock_installation(false), lock_taken);
    unlink(lock_file);
    const int third = hold_lock_file();
    close(first);
    EXPECT_EQ(host_lock_installation(false), lock_taken)
        << "the third one holds the file of that name";
    unlink(lock_file);
    close(third);
    EXPECT_EQ(host_lock_installation(false), lock_held);
    host_unlock_installation();
}

// What no launcher made is said at once, waiting or not, and never
// followed, opened or removed.
struct not_a_file_case {
    const char* what;
    const char* setup;  // shell commands run in the directory
};
void PrintTo(const not_a_file_case& c, std::ostream* out) { *out << c.what; }

class LockFileThatIsNoFile : public InTemporaryDirectory,
                             public ::testing::WithParamInterface<not_a_file_case> {};

TEST_P(LockFileThatIsNoFile, IsSaidAtOnceAndLeftAsItIs) {
    if (std::strstr(GetParam().setup, "mknod") != nullptr && geteuid() != 0)
        GTEST_SKIP() << "only root may make a device";
    ASSERT_EQ(std::system(GetParam().setup), 0);
    struct stat before;
    ASSERT_EQ(lstat(lock_file, &before), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(host_lock_installation(false), lock_not_a_file);
    EXPECT_EQ(host_lock_installation(true), lock_not_a_file);
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(lock_wait_slice_milliseconds))
        << "no wait for what cannot come free";
    host_unlock_installation();
    struct stat after;
    ASSERT_EQ(lstat(lock_file, &after), 0) << "it stays";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_NE(access("target", F_OK), 0) << "nothing made through a link";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockFileThatIsNoFile,
    ::testing::Values(
        not_a_file_case{"link_to_nowhere", "ln -s target .balemire-installing"},
        not_a_file_case{"link_to_a_file", "ln -s /etc/passwd .balemire-installing"},
        not_a_file_case{"link_loop", "ln -s .balemire-installing .balemire-installing"},
        not_a_file_case{"fifo", "mkfifo .balemire-installing"},
        not_a_file_case{"directory", "mkdir .balemire-installing"},
        not_a_file_case{"device", "mknod .balemire-installing c 1 3"}),
    ::testing::PrintToStringParamName());

// Whose the lock file is. Who may open it takes over a file that no
// running launcher holds; who may not is told so, waiting or not; and only
// its owner removes it.
enum user { root_user, other_user };
struct owner_case {
    const char* what;
    user owner;      // who made the file
    unsigned mode;
    user runs_as;    // who runs the launcher
    lock_outcome outcome;
    bool stays;      // the file is there after the lock is given up
};
void PrintTo(const owner_case& c, std::ostream* out) { *out << c.what; }

uid_t id_of(user u) {
    if (u == root_user) return 0;
    const struct passwd* nobody = getpwnam("nobody");
    return nobody != nullptr ? nobody->pw_uid : 65534;
}

// Runs WORK in a child process as the user and gives back its exit status,
// or -1; 100 when the child could not become the user.
template <typename Work>
int in_a_child_as(user u, Work work) {
    const pid_t child = fork();
    if (child == 0) {
        const uid_t id = id_of(u);
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 ||
            setresuid(id, id, id) != 0)
            _exit(100);
        _exit(work());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A game directory that everybody may write, so that only the lock's own
// checks keep one user's file from another.
void let_everybody_write(const InGameDirectory& here) {
    ASSERT_EQ(chmod(here.dir().root().c_str(), 0711), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
}

class LockFileOwner : public InTemporaryDirectory,
                      public ::testing::WithParamInterface<owner_case> {
  protected:
    // The lock taken and given up in a child process that runs as the
    // user; gives back what the host said.
    static int lock_as(user u) {
        return in_a_child_as(u, [] {
            const lock_outcome first = host_lock_installation(false);
            if (host_lock_installation(true) != first) return 101;
            host_unlock_installation();
            return static_cast<int>(first);
        });
    }
};

TEST_P(LockFileOwner, TakesOverWhatItMayAndRemovesOnlyItsOwn) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of and run as another user";
    const owner_case& c = GetParam();
    // The game directory is everybody's to write, so that only the owner
    // check keeps a file that is not the user's.
    let_everybody_write(here_);
    const int fd = open(lock_file, O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(chown(lock_file, id_of(c.owner), id_of(c.owner)), 0);
    ASSERT_EQ(chmod(lock_file, c.mode), 0);
    EXPECT_EQ(lock_as(c.runs_as), static_cast<int>(c.outcome));
    EXPECT_EQ(lock_file_there(), c.stays);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockFileOwner,
    ::testing::Values(
        owner_case{"OwnLeftByAKilledLauncher", other_user, 0600, other_user, lock_held, false},
        owner_case{"AnotherUsersThatRootTakesOver", other_user, 0600, root_user, lock_held,
                   true},
        owner_case{"AnotherUsersThatMayBeOpened", root_user, 0644, other_user, lock_held, true},
        owner_case{"AnotherUsersThatCannotBeOpened", root_user, 0600, other_user,
                   lock_unopenable, true}),
    ::testing::PrintToStringParamName());

// A launcher killed while it held the lock leaves its file: the user's
// next run takes it over, whatever umask the killed one ran under.
TEST_F(InTemporaryDirectory, ALockFileLeftUnderAnyUmaskIsTakenOverByItsUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user, who cannot open "
                                        "what they may not read";
    let_everybody_write(here_);
    for (const mode_t mask : {mode_t{022}, mode_t{0277}, mode_t{0477}, mode_t{0777}}) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mask));
        SCOPED_TRACE(std::string("umask ") + octal);
        EXPECT_EQ(in_a_child_as(other_user,
                                [mask] {
                                    umask(mask);
                                    // Ended without giving it up, as by SIGKILL.
                                    return static_cast<int>(host_lock_installation(false));
                                }),
                  static_cast<int>(lock_held));
        struct stat left;
        ASSERT_EQ(lstat(lock_file, &left), 0) << "left by the killed launcher";
        EXPECT_EQ(left.st_mode & 07777, 0600u);
        EXPECT_EQ(in_a_child_as(other_user,
                                [] {
                                    const lock_outcome outcome = host_lock_installation(false);
                                    host_unlock_installation();
                                    return static_cast<int>(outcome);
                                }),
                  static_cast<int>(lock_held));
        EXPECT_FALSE(lock_file_there()) << "the user's own file goes";
        unlink(lock_file);
    }
}

long long free_bytes_of(const char* path) {
    struct statvfs info;
    if (statvfs(path, &info) != 0) return -1;
    return static_cast<long long>(info.f_bavail) * static_cast<long long>(info.f_frsize);
}

// In a directory on another file system than the root's, with another amount
// free: the count must be that of the current directory's.
TEST(FreeSpace, IsThatOfTheCurrentDirectorysFileSystem) {
    struct stat shm, root;
    if (stat("/dev/shm", &shm) != 0 || stat("/", &root) != 0 || shm.st_dev == root.st_dev)
        GTEST_SKIP() << "/dev/shm is not a file system of its own here";
    InGameDirectory here("/dev/shm");
    ASSERT_TRUE(here.entered());
    const long long before = free_bytes_of(".");
    long long free_bytes = -1;
    int error_number = 0;
    ASSERT_TRUE(host_free_disk_space(&free_bytes, &error_number));
    const long long after = free_bytes_of(".");
    if (free_bytes_of("/") >= std::min(before, after) &&
        free_bytes_of("/") <= std::max(before, after))
        GTEST_SKIP() << "/ and /dev/shm have the same space free";
    EXPECT_GE(free_bytes, std::min(before, after));
    EXPECT_LE(free_bytes, std::max(before, after));
}

TEST(RunCommand, GivesTheExitStatusOrTheSignal) {
    EXPECT_EQ(run_command("exit 0"), 0);
    EXPECT_EQ(run_command("exit 3"), 3);
    EXPECT_EQ(run_command("kill -9 $$"), 128 + 9);
    EXPECT_EQ(run_command("no-such-program-balemire 2>/dev/null"), 127);
}

TEST(RunCommand, ACtrlCGoesToTheCommandAndNotToUs) {
    // The shell sends SIGINT to its parent, which passes it on to the
    // command's group and goes on.
    EXPECT_EQ(run_command("trap 'exit 5' INT; kill -INT $PPID; while :; do sleep 0.01; done"), 5);
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the default comes back afterwards";
}

// A parent may leave SIGCHLD ignored; the status must not be lost to it.
TEST(RunCommand, GivesTheStatusAlsoWhenStartedWithSigchldIgnored) {
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGCHLD, &ignore, &previous);
    EXPECT_EQ(run_command("exit 3"), 3);
    struct sigaction now;
    sigaction(SIGCHLD, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "put back to its default for good";
    sigaction(SIGCHLD, &previous, nullptr);
}

TEST(RunCommand, LeavesTheSignalsAsItFoundThem) {
    sigset_t before, after;
    sigprocmask(SIG_SETMASK, nullptr, &before);
    EXPECT_EQ(run_command("exit 0"), 0);
    sigprocmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGCHLD), sigismember(&before, SIGCHLD));
    for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
        struct sigaction now;
        sigaction(signal_number, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << signal_number;
    }
}

TEST(RunCommand, RunsAsAProcessGroupOfItsOwn) {
    EXPECT_EQ(run_command("read -r _ _ _ _ group _ < /proc/$$/stat; [ \"$group\" = $$ ]"), 0);
}

// The output file is opened by the host, never through a link and truncated
// only once it is a plain file of its own; the shell gets the line without
// its "> NULL".
struct output_case {
    const char* what;
    const char* setup;  // shell commands run in the directory
    bool runs;          // false: refused, nothing started
    const char* null;   // what NULL holds afterwards
};
void PrintTo(const output_case& c, std::ostream* out) { *out << c.what; }

class OutputFile : public InTemporaryDirectory,
                   public ::testing::WithParamInterface<output_case> {};

TEST_P(OutputFile, IsAPlainFileOfTheDirectoryOrRefused) {
    const output_case& c = GetParam();
    ASSERT_EQ(std::system(c.setup), 0);
    std::ofstream("outside") << "the user's\n";
    const command_result result = host_run_command("echo written > NULL ", "NULL", nullptr);
    EXPECT_EQ(result.outcome, c.runs ? command_ran : command_output_refused);
    EXPECT_EQ(harness::read_file("outside"), "the user's\n") << "the file behind NULL";
    if (c.null == nullptr) return;  // a FIFO would block the reading here
    EXPECT_EQ(harness::read_file("NULL"), c.null);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFile,
    ::testing::Values(
        output_case{"absent", "true", true, "written\n"},
        output_case{"regular_file_cut_to_nothing_first", "echo long old log > NULL", true,
                    "written\n"},
        output_case{"regular_file_in_lower_case", "echo old > null && rm -f NULL", true,
                    nullptr},
        output_case{"link", "ln -s outside NULL", false, nullptr},
        output_case{"dangling_link", "ln -s made-outside NULL", false, nullptr},
        output_case{"hard_link", "touch outside && ln outside NULL", false, nullptr},
        output_case{"fifo", "mkfifo NULL", false, nullptr},
        output_case{"directory", "mkdir NULL", false, nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(InTemporaryDirectory, RunCommandRunsInTheCurrentDirectory) {
    EXPECT_EQ(run_command("echo hi > made-here"), 0);
    EXPECT_EQ(access("made-here", F_OK), 0);
}

// Puts a pipe on standard input for the test's length.
class KeyFromPipe : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = dup(STDIN_FILENO);
        ASSERT_EQ(pipe(pipe_), 0);
        ASSERT_EQ(dup2(pipe_[0], STDIN_FILENO), STDIN_FILENO);
        close(pipe_[0]);
    }
    void TearDown() override {
        if (pipe_[1] >= 0) close(pipe_[1]);
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    void feed(const std::string& bytes) {
        ASSERT_EQ(write(pipe_[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void close_writer() {
        close(pipe_[1]);
        pipe_[1] = -1;
    }
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};

TEST_F(KeyFromPipe, TakesOneByteAndLeavesTheRest) {
    feed("ab");
    EXPECT_EQ(host_wait_for_key(), 'a');
    EXPECT_EQ(host_wait_for_key(), 'b');
}

TEST_F(KeyFromPipe, GivesTheFileFlagsBack) {
    feed("a");
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    ASSERT_EQ(fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK), 0);
    EXPECT_EQ(host_wait_for_key(), 'a');
    EXPECT_EQ(fcntl(STDIN_FILENO, F_GETFL), flags | O_NONBLOCK);
}

TEST_F(KeyFromPipe, EndOfInputEndsTheWait) {
    close_writer();
    EXPECT_EQ(host_wait_for_key(), host_no_key);
}

TEST(StandardOutput, ADeadPipeDoesNotKillTheProgram) {
    int saved = dup(STDOUT_FILENO);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // nobody reads
    ASSERT_EQ(dup2(ends[1], STDOUT_FILENO), STDOUT_FILENO);
    close(ends[1]);
    host_write_standard_output(expected::exit_output().c_str());
    dup2(saved, STDOUT_FILENO);
    close(saved);
    struct sigaction now;
    sigaction(SIGPIPE, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "SIGPIPE is ignored for that write alone";
}

// A parent may leave standard output non-blocking (it shares the open file):
// a full pipe then says EAGAIN, and what did not fit must still go out.
TEST(StandardOutput, ANonBlockingPipeGetsEveryByte) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
    const std::string data(1 << 20, 'x');  // many times what a pipe holds
    std::size_t received = 0;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t count;
        while ((count = read(ends[0], buffer, sizeof buffer)) > 0)
            received += static_cast<std::size_t>(count);
    });
    write_fully(ends[1], data.data(), data.size());
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(received, data.size());
}

struct glyph_case {
    unsigned char byte;
    const char* utf8;
    char ascii;
};
// Named by the byte: Byte41 for 0x41.
void PrintTo(const glyph_case& c, std::ostream* out) {
    char name[8];
    std::snprintf(name, sizeof name, "Byte%02X", c.byte);
    *out << name;
}

class CodePage : public ::testing::TestWithParam<glyph_case> {};

TEST_P(CodePage, ShowsTheDosGlyph) {
    char out[4] = {};
    int length = cp437_to_utf8(GetParam().byte, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), GetParam().utf8);
    EXPECT_EQ(cp437_ascii_stand_in(GetParam().byte), GetParam().ascii);
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, CodePage,
    ::testing::Values(glyph_case{0x00, " ", '?'}, glyph_case{0x20, " ", ' '},
                      glyph_case{0x41, "A", 'A'}, glyph_case{0x7E, "~", '~'},
                      glyph_case{0x01, "\u263A", '?'}, glyph_case{0x07, "\u2022", '?'},
                      glyph_case{0x0A, "\u25D9", '?'}, glyph_case{0x1B, "\u2190", '?'},
                      glyph_case{0x7F, "\u2302", '?'}, glyph_case{0x80, "\u00C7", '?'},
                      glyph_case{0xBA, "\u2551", '|'}, glyph_case{0xBB, "\u2557", '+'},
                      glyph_case{0xBC, "\u255D", '+'}, glyph_case{0xC8, "\u255A", '+'},
                      glyph_case{0xC9, "\u2554", '+'}, glyph_case{0xCD, "\u2550", '='},
                      glyph_case{0xB0, "\u2591", '?'}, glyph_case{0xE1, "\u00DF", '?'},
                      glyph_case{0xFF, "\u00A0", '?'}),
    ::testing::PrintToStringParamName());

}  // namespace
