/*
 * Launches one child program on a pty and replays the bytes it writes into libvterm, whose cells
 * the screen accessors then read. start() runs launch(), which opens the pty and the streams,
 * forks, and waits on a close-on-exec pipe to learn whether execve worked. After that pump_until()
 * is the engine behind the waits: it polls the master, passes output through read_master(), sends
 * queued input with flush_input() and collects the exit with reap(). Those steps share pid_,
 * reaped_ and master_open_; a run is over only when the child is reaped and the master has reached
 * its end. Exit and end of output are tracked apart because a descendant can outlive the child and
 * keep the terminal open.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;
// Upper bound of one poll() sleep in pump_until(), and so roughly the longest a condition without
// output goes unnoticed.
constexpr std::chrono::milliseconds kPollSlice{5};
using Stream = Options::Stream;

// Takes the reason from errno, so it has to follow the failing call directly. Checks that involve
// no system call set errno themselves first, as resolve_program() does with EINVAL and ENOENT.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("terminal session: " + what + ": " +
                           std::strerror(errno));
}

// Resetting to -1 makes a second call a no-op, so a descriptor can be closed early and again by
// its owner's destructor.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The mode a freshly opened terminal has after `stty sane`: line editing,
// echo, signals from ^C/^Z/^\, and newline translated to CR LF on output.
termios cooked_mode(const termios& base) {
  // The base supplies what is not set below, such as the remaining control flags. Input, output
  // and local flags are replaced outright, so nothing set there before carries over.
  termios t = base;
  t.c_iflag = BRKINT | ICRNL | IXON | IMAXBEL | IUTF8;
  t.c_oflag = OPOST | ONLCR;
  // CSIZE is a mask of several bits, so it is cleared before CS8 goes in; or-ing alone could leave
  // a mixture of two sizes.
  t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CREAD | HUPCL;
  t.c_lflag = ISIG | ICANON | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
  // On Linux a zero entry means "no such character", so the special characters not listed below
  // stay disabled.
  std::memset(t.c_cc, 0, sizeof t.c_cc);
  t.c_cc[VINTR] = 0x03;    // ^C
  t.c_cc[VQUIT] = 0x1c;    // ^backslash
  t.c_cc[VERASE] = 0x7f;   // DEL
  t.c_cc[VKILL] = 0x15;    // ^U
  t.c_cc[VEOF] = 0x04;     // ^D
  t.c_cc[VSTART] = 0x11;   // ^Q
  t.c_cc[VSTOP] = 0x13;    // ^S
  t.c_cc[VSUSP] = 0x1a;    // ^Z
  t.c_cc[VREPRINT] = 0x12; // ^R
  t.c_cc[VDISCARD] = 0x0f; // ^O
  t.c_cc[VWERASE] = 0x17;  // ^W
  t.c_cc[VLNEXT] = 0x16;   // ^V
  // These two count only once a program turns ICANON off: a read then blocks until at least one
  // byte is there. in_key_mode() relies on VMIN to tell waiting from polling.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

// Does the PATH search in the parent, since execve() does none, so an unknown program throws
// before anything is forked.
std::string resolve_program(const std::string& program) {
  if (program.empty()) {
    errno = EINVAL;
    fail("no program given");
  }
  // A name with a slash skips PATH and is made absolute, because the child changes directory
  // before execve(). With the test in /work, "build/tool" becomes "/work/build/tool" whatever
  // `directory` says.
  if (program.find('/') != std::string::npos) {
    if (program[0] == '/') return program;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) fail("getcwd");
    return std::string(cwd) + "/" + program;
  }
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  errno = ENOENT;
  fail("program '" + program + "' not found in PATH");
}

// Builds the list in layers: inherited entries whose names the options do not mention, then the
// default TERM, then set_env. A name in set_env also drops the inherited entry, so the child does
// not see both values. A name in both lists ends up set, and "TERM" in unset_env alone leaves the
// child with no TERM.
std::vector<std::string> child_environment(const Options& options) {
  auto named = [&](const std::string& name) {
    for (const auto& n : options.unset_env)
      if (n == name) return true;
    for (const auto& kv : options.set_env)
      if (kv.first == name) return true;
    return false;
  };
  // What the emulator is: an xterm-like terminal in colour.
  auto describes_the_terminal = [](const std::string& name) {
    return name == "TERM" || name == "NO_COLOR";
  };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    // Cuts at the first '=', so "A=b=c" is named "A". An entry without '=' gives npos, and the
    // whole string is the name.
    std::string name = std::string(*e).substr(0, std::string(*e).find('='));
    if (!named(name) && !describes_the_terminal(name)) env.emplace_back(*e);
  }
  if (!named("TERM")) env.emplace_back("TERM=xterm-256color");
  for (const auto& kv : options.set_env) env.push_back(kv.first + "=" + kv.second);
  return env;
}

// The result borrows the strings' buffers: the vector must outlive it and stay unchanged, as
// growing it could move them. The closing nullptr is the end mark execve() requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// One of the child's standard streams, opened in the parent so errors are
// reported before forking. `fd` is what the child gets (-1: closed or the
// pty slave, see `terminal`).
struct PreparedStream {
  PreparedStream() = default;
  // The struct owns its descriptor, and a copy would close it a second time.
  PreparedStream(const PreparedStream&) = delete;
  ~PreparedStream() { close_fd(fd); }
  int fd = -1;
  bool terminal = false;
};

// Closes a descriptor when start() gives up half-way.
struct FdGuard {
  // To hand the descriptor on, copy the number out and set fd to -1, as open_terminal() does;
  // otherwise it closes on every way out, exceptions included.
  int fd = -1;
  ~FdGuard() { close_fd(fd); }
};

// `terminal` and `closed` both leave fd at -1, and only the flag tells exec_child() which was
// meant. What is opened here is close-on-exec; the child's dup2() makes copies on 0-2 without that
// flag, and these survive into the program.
void prepare_stream(PreparedStream& s, Stream mode, const std::string& file, bool input,
                    const char* name) {
  const int rw = input ? O_RDONLY : O_WRONLY;
  switch (mode) {
    case Stream::terminal:
      s.terminal = true;
      break;
    case Stream::closed:
      break;
    case Stream::dev_null:
      s.fd = open("/dev/null", rw | O_CLOEXEC);
      if (s.fd < 0) fail(std::string("open /dev/null for ") + name);
      break;
    case Stream::dev_full:
      s.fd = open("/dev/full", rw | O_CLOEXEC);
      if (s.fd < 0) fail(std::string("open /dev/full for ") + name);
      break;
    case Stream::file:
      if (file.empty()) {
        errno = EINVAL;
        fail(std::string(name) + " is a file but no file name was given");
      }
      // Runs on each launch(), so a restart empties an output file again.
      s.fd = input ? open(file.c_str(), O_RDONLY | O_CLOEXEC)
                   : open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (s.fd < 0) fail(std::string("open ") + file + " for " + name);
      break;
    case Stream::pipe_closed_early: {
      int p[2];
      if (pipe2(p, O_CLOEXEC) != 0) fail("pipe");
      // Input: the writer is gone, so the child reads EOF. Output: the
      // reader is gone, so the child's writes fail with EPIPE / SIGPIPE.
      close(input ? p[1] : p[0]);
      s.fd = input ? p[0] : p[1];
      break;
    }
  }
}

// What the child reports through the exec pipe when setting up fails.
struct ChildError {
  // Index into kStages; the numbers given to child_fail() and the order of that table must change
  // together.
  int stage;
  int error;
};
const char* const kStages[] = {"setsid", "TIOCSCTTY", "dup", "chdir", "execve"};

// errno is saved before write() can alter it. _exit() skips exit handlers and stdio flushing,
// which would otherwise run on the child's copy of the test process's state.
[[noreturn]] void child_fail(int pipe_fd, int stage) {
  ChildError e{stage, errno};
  ssize_t ignored = write(pipe_fd, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

// Puts six bits in each continuation byte and the rest in the lead byte. For example 0x20AC takes
// the three-byte branch: 0xE0|0x2, 0x80|0x02, 0x80|0x2C, giving E2 82 AC.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// Expects the raw waitpid() value, not an exit code: on Linux 256 reads "exited with code 1" and 9
// reads "killed by signal 9". The initial -1 is neither and falls through to "wait status -1".
std::string describe_status(int status) {
  std::ostringstream s;
  if (WIFEXITED(status))
    s << "exited with code " << WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    s << "killed by signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
  else
    s << "wait status " << status;
  return s.str();
}

}  // namespace

struct Session::Callbacks {
  static void output(const char* bytes, size_t size, void* user) {
    // Answers the emulator gives to queries (cursor position, device
    // attributes) go back to the program as if typed.
    auto* self = static_cast<Session*>(user);
    // Only queued here, since this runs in the middle of feed(); read_master() flushes the queue
    // once its read loop ends.
    if (self->options_.answers_queries) self->pending_input_.append(bytes, size);
  }
  static int termprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->alternate_screen_ = value->boolean;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<Session*>(user)->bells_;
    return 1;
  }
};

Session::Session(Options options) : options_(std::move(options)) {
  if (options_.rows < 1 || options_.columns < 1)
    throw std::invalid_argument("terminal session: bad size");
  vterm_ = vterm_new(options_.rows, options_.columns);
  if (!vterm_) throw std::runtime_error("terminal session: vterm_new failed");
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &Callbacks::output, this);
  state_ = vterm_obtain_state(vterm_);
  screen_ = vterm_obtain_screen(vterm_);
  // Static because libvterm keeps the pointer to this table, not a copy of it.
  static const VTermScreenCallbacks callbacks = {
      nullptr,              // damage
      nullptr,              // moverect
      nullptr,              // movecursor
      &Callbacks::termprop, // settermprop
      &Callbacks::bell,     // bell
      nullptr,              // resize
      nullptr,              // sb_pushline
      nullptr,              // sb_popline
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // Without this libvterm has only one screen buffer and refuses a switch to the alternate screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Goes to the emulator alone and not into output_, so neither wait_for_output() nor
  // failed_start() mistakes it for something the program wrote. A bell in it does count in bells_.
  if (!options_.prefill.empty()) feed(options_.prefill.data(), options_.prefill.size());
  // Nothing runs yet to answer; drop what the prefill may have asked.
  pending_input_.clear();
}

Session::~Session() {
  // The kill has to come first: reap(0) blocks, and would otherwise wait for as long as the
  // program cares to run.
  if (pid_ > 0 && !reaped_) {
    kill_group();
    reap(0);
  }
  close_fd(pidfd_);
  // Closing the master hangs up the terminal, which sends SIGHUP to anything
  // left in the child's session.
  close_fd(master_);
  if (vterm_) vterm_free(vterm_);
}

namespace {

// What the child needs between fork and exec, all prepared before forking.
struct ChildPlan {
  // Borrowed, like the pointers below; the owners are locals of launch(), alive until the child
  // has its own copy of them through fork().
  int slave;
  const PreparedStream* streams;  // stdin, stdout, stderr
  int report;                     // the exec pipe's writing end
  bool controlling;
  const char* directory;          // nullptr: stay where the test is
  const char* path;
  char* const* argv;
  char* const* envp;
};

// The child after fork: only async-signal-safe calls.
[[noreturn]] void exec_child(const ChildPlan& plan) {
  // The pipe end could itself be 0, 1 or 2 if the test process runs with a standard stream closed.
  // Moving it to 10 or above keeps the stream setup below from overwriting it.
  int report = fcntl(plan.report, F_DUPFD_CLOEXEC, 10);
  if (report < 0) report = plan.report;
  sigset_t none;
  sigemptyset(&none);
  // A blocked signal stays blocked and an ignored one stays ignored across execve(), so both are
  // reset or the test process's settings would reach the program.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  // Makes the child leader of a new session and group, so its pid doubles as the group id that
  // signal() and kill_group() negate. It must precede TIOCSCTTY, which only a session leader may
  // use.
  if (setsid() < 0) child_fail(report, 0);
  if (plan.controlling && ioctl(plan.slave, TIOCSCTTY, 0) != 0) child_fail(report, 1);
  // Move every source above 2 first, so placing one on 0-2 cannot clobber
  // another that happens to sit there.
  int sources[3];
  // Each stream gets its own duplicate, even when several share the slave. A source of -1 marks a
  // closed stream, which the next loop turns into close().
  for (int i = 0; i < 3; ++i) {
    int from = plan.streams[i].terminal ? plan.slave : plan.streams[i].fd;
    sources[i] = from < 0 ? -1 : fcntl(from, F_DUPFD_CLOEXEC, 10);
    if (from >= 0 && sources[i] < 0) child_fail(report, 2);
  }
  for (int i = 0; i < 3; ++i) {
    if (sources[i] < 0) {
      close(i);
    } else if (dup2(sources[i], i) < 0) {
      child_fail(report, 2);
    }
  }
  // Nothing else the test process has open leaks into the program.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    // Fallback for kernels without this close_range() flag. Both ways mark descriptors rather than
    // close them, so `report` still works if chdir() or execve() fails.
    long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); ++fd)
      if (fd != report) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  if (plan.directory && chdir(plan.directory) != 0) child_fail(report, 3);
  // On success the kernel closes `report` along with the other marked descriptors, and that end of
  // file is what await_exec() takes as success.
  execve(plan.path, plan.argv, plan.envp);
  child_fail(report, 4);
}

}  // namespace

// Stores the master in master_ and returns the slave, which the caller then owns.
int Session::open_terminal() {
  // O_NOCTTY keeps the new terminal from becoming the test process's own controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) fail("grantpt/unlockpt");
  char slave_name[128];
  if (ptsname_r(master_, slave_name, sizeof slave_name) != 0) fail("ptsname");
  // The slave is opened here, not in the child, so it exists before the
  // child runs and the parent can set its mode and size first.
  FdGuard slave{open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC)};
  if (slave.fd < 0) fail(std::string("open ") + slave_name);
  termios mode{};
  if (tcgetattr(slave.fd, &mode) != 0) fail("tcgetattr");
  mode = cooked_mode(mode);
  if (tcsetattr(slave.fd, TCSANOW, &mode) != 0) fail("tcsetattr");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  if (ioctl(slave.fd, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  // Read back instead of copying `mode`, because tcsetattr() reports success even if only some of
  // the changes were made.
  if (tcgetattr(slave.fd, &initial_mode_) != 0) fail("tcgetattr");
  // read_master() reads until EAGAIN and flush_input() writes until the terminal is full; on a
  // blocking descriptor both could hang the test.
  if (fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) fail("fcntl");
  const int opened = slave.fd;
  slave.fd = -1;
  return opened;
}

// Tells the outcomes apart by length: a whole ChildError means setup failed, end of file means
// execve() took place. The parent must have closed its own writing end before, or the end of file
// would not arrive.
void Session::await_exec(int exec_read, const std::string& path) {
  ChildError error{};
  ssize_t got;
  do {
    got = read(exec_read, &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof error)) {
    // Collects the failing child first, so it is not left a zombie when fail() throws. errno is
    // set afterwards because waitpid() may change it.
    reap(0);
    errno = error.error;
    fail(std::string("child ") + kStages[error.stage] + " for " + path);
  }
}

void Session::start() {
  if (pid_ > 0) throw std::logic_error("terminal session: started twice");
  launch();
  // With the default of 0 restarts the body is not entered, so start() returns without waiting for
  // any output.
  while (restarts_ < options_.restarts_of_failed_starts) {
    const Options::FailedStart* failed = failed_start();
    if (failed == nullptr) break;
    ++restarts_;
    std::cerr << "terminal session: " << options_.program << " " << describe_status(status_)
              << " without writing anything (" << failed->what << "); started again, "
              << restarts_ << " of at most " << options_.restarts_of_failed_starts << "\n";
    // Puts the per-run state back to its initial values, so launch() begins as if for the first
    // time. output_ needs no reset: failed_start() reports only runs that wrote nothing.
    close_fd(pidfd_);
    close_fd(master_);
    master_open_ = false;
    pid_ = -1;
    reaped_ = false;
    status_ = -1;
    launch();
  }
}

// Waits for the first byte or the complete end of the run. A program still silent after 30
// seconds, or one killed by a signal, counts as started. The returned pointer refers into
// options_.failed_starts.
const Options::FailedStart* Session::failed_start() {
  pump_until([this] { return !output_.empty() || (reaped_ && !master_open_); },
             Clock::now() + std::chrono::seconds(30));
  if (!output_.empty() || !reaped_ || master_open_ || !WIFEXITED(status_)) return nullptr;
  for (const Options::FailedStart& failed : options_.failed_starts)
    if (failed.status == WEXITSTATUS(status_)) return &failed;
  return nullptr;
}

void Session::launch() {

  // Whatever allocates or can throw is done before fork(), leaving the child only plain system
  // calls on finished data.
  std::string path = resolve_program(options_.program);
  // argv[0] is the name as the test gave it, not the resolved path.
  std::vector<std::string> argv_strings{options_.program};
  argv_strings.insert(argv_strings.end(), options_.args.begin(), options_.args.end());
  std::vector<std::string> env_strings = child_environment(options_);
  std::vector<char*> argv = pointers(argv_strings);
  std::vector<char*> envp = pointers(env_strings);

  FdGuard slave{open_terminal()};
  PreparedStream streams[3];
  prepare_stream(streams[0], options_.stdin_mode, options_.stdin_file, true, "stdin");
  prepare_stream(streams[1], options_.stdout_mode, options_.stdout_file, false, "stdout");
  prepare_stream(streams[2], options_.stderr_mode, options_.stderr_file, false, "stderr");
  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) fail("pipe");
  FdGuard exec_read{exec_pipe[0]}, exec_write{exec_pipe[1]};
  const ChildPlan plan{slave.fd,
                       streams,
                       exec_write.fd,
                       options_.controlling_terminal,
                       options_.directory.empty() ? nullptr : options_.directory.c_str(),
                       path.c_str(),
                       argv.data(),
                       envp.data()};

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) exec_child(plan);

  // Set before await_exec(), whose reap() needs it.
  pid_ = pid;
  // As long as the parent held a slave descriptor, the master would not report its end and
  // master_open_ would stay true after the program is gone.
  close_fd(slave.fd);
  for (auto& s : streams) close_fd(s.fd);
  close_fd(exec_write.fd);
  await_exec(exec_read.fd, path);
  master_open_ = true;
  // -1 on kernels before 5.3: then the exit is noticed on the next poll slice.
  // (Called directly: glibc 2.36's <sys/pidfd.h> cannot be used from C++.)
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  // Sends what send() queued before the start, when master_open_ was still false.
  flush_input();
}

// ---- the screen ------------------------------------------------------------

int Session::rows() const {
  int r, c;
  vterm_get_size(vterm_, &r, &c);
  return r;
}

int Session::columns() const {
  int r, c;
  vterm_get_size(vterm_, &r, &c);
  return c;
}

void Session::check_position(int row, int column) const {
  if (row < 1 || row > rows() || column < 1 || column > columns()) {
    std::ostringstream s;
    s << "terminal session: no cell at row " << row << ", column " << column
      << " on a " << rows() << "x" << columns() << " screen";
    throw std::out_of_range(s.str());
  }
}

Cell Session::cell(int row, int column) const {
  check_position(row, column);
  VTermScreenCell c{};
  // libvterm counts from 0, this interface from 1.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  Cell result;
  if (c.chars[0] == static_cast<uint32_t>(-1)) {
    // Right half of a double-width character: its text is in the cell before.
  } else if (c.chars[0] == 0) {
    result.text = " ";
  } else {
    // A cell can hold a base character plus combining marks. The array has no closing zero when
    // full, hence the bound as well.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
      append_utf8(result.text, c.chars[i]);
  }
  auto colour = [this](const VTermColor& colour, bool is_default, int& index,
                       std::uint32_t& rgb) {
    // Asked first because a default colour also carries an indexed or RGB value, and would
    // otherwise be reported as one of those.
    if (is_default)
      index = -1;
    else if (VTERM_COLOR_IS_INDEXED(&colour))
      index = colour.indexed.idx;
    else
      index = -2;
    // The conversion overwrites its argument, so it works on a copy. Red 255, green 128, blue 0
    // packs to 0xFF8000.
    VTermColor resolved = colour;
    vterm_screen_convert_color_to_rgb(screen_, &resolved);
    rgb = (std::uint32_t{resolved.rgb.red} << 16) |
          (std::uint32_t{resolved.rgb.green} << 8) | resolved.rgb.blue;
  };
  colour(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg), result.fg_index, result.fg_rgb);
  colour(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg), result.bg_index, result.bg_rgb);
  result.bold = c.attrs.bold;
  result.underline = c.attrs.underline != 0;
  result.italic = c.attrs.italic;
  result.blink = c.attrs.blink;
  result.reverse = c.attrs.reverse;
  return result;
}

// The length in bytes need not equal columns(): on 80 columns, one double-width character of three
// bytes and 78 blanks make 81 bytes. Use cell() to look up a column, not an index into this
// string.
std::string Session::row_text(int row) const {
  check_position(row, 1);
  std::string text;
  for (int column = 1; column <= columns(); ++column) text += cell(row, column).text;
  return text;
}

// Text that wraps at the right edge has a '\n' in the middle here, so wait_for_text() does not
// find a needle that crosses rows.
std::string Session::screen_text() const {
  std::string text;
  for (int row = 1; row <= rows(); ++row) {
    if (row > 1) text += '\n';
    text += row_text(row);
  }
  return text;
}

int Session::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.row + 1;
}

int Session::cursor_column() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return pos.col + 1;
}

bool Session::cursor_visible() const { return cursor_visible_; }
bool Session::alternate_screen() const { return alternate_screen_; }
int Session::bell_count() const { return bells_; }

std::string Session::describe() const {
  std::ostringstream s;
  s << "screen " << rows() << "x" << columns() << ", cursor at row " << cursor_row()
    << ", column " << cursor_column() << (cursor_visible_ ? "" : " (hidden)")
    << (alternate_screen_ ? ", alternate screen" : "") << "; program ";
  // running() comes before status_ is read because it reaps, and so fills in the status of a child
  // that has just ended.
  if (pid_ < 0)
    s << "not started";
  else if (running())
    s << "running (pid " << pid_ << ")";
  else
    s << describe_status(status_);
  s << "; " << output_.size() << " bytes of output\n";
  std::string rule(static_cast<size_t>(columns()), '-');
  s << "    +" << rule << "+\n";
  for (int row = 1; row <= rows(); ++row) {
    // The width applies to the next insertion only, so it is set again for each row.
    s.width(3);
    s << row;
    s << " |" << row_text(row) << "|\n";
  }
  s << "    +" << rule << "+\n";
  return s.str();
}

// ---- talking to the program ------------------------------------------------

void Session::feed(const char* bytes, std::size_t size) {
  // Can call back into Callbacks before it returns, changing pending_input_, the cursor and
  // alternate-screen flags and the bell count.
  vterm_input_write(vterm_, bytes, size);
}

void Session::read_master() {
  char buffer[65536];
  // Bounded, so a program that never stops writing cannot starve the caller.
  for (int reads = 0; master_open_ && reads < 64; ++reads) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      // The raw bytes are kept as well, since the emulator retains only their effect. One call
      // takes at most 64 reads of 65536 bytes, 4 MiB.
      output_.append(buffer, static_cast<size_t>(n));
      feed(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      // EIO (Linux) or end of file: every slave descriptor is closed and all
      // that was written before has been read.
      master_open_ = false;
    }
  }
  // Sends the answers that feeding this output may have produced; a program waiting for one would
  // otherwise stall.
  flush_input();
}

void Session::flush_input() {
  while (master_open_ && !pending_input_.empty()) {
    ssize_t n = write(master_, pending_input_.data(), pending_input_.size());
    // A write may take only part: 3 of 10 bytes leaves 7 for the next round. With the terminal
    // full the rest stays queued until poll() reports room; other errors drop it, as it can no
    // longer be delivered.
    if (n > 0) {
      pending_input_.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pending_input_.clear();
      break;
    }
  }
}

// With flags 0 it blocks until the child ends; with WNOHANG a child still running makes waitpid()
// return 0 and nothing changes. It is const, with mutable fields, so that running() can call it.
void Session::reap(int flags) const {
  if (pid_ < 0 || reaped_) return;
  int status;
  pid_t r;
  do {
    r = waitpid(pid_, &status, flags);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    reaped_ = true;
    status_ = status;
  } else if (r < 0) {
    // ECHILD: someone else reaped it (SIGCHLD ignored); nothing to wait for.
    reaped_ = true;
  }
}

void Session::kill_group() {
  // Once reaped, the pid may be given to an unrelated process, so it must not be signalled any
  // more.
  if (pid_ < 0 || reaped_) return;
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
}

bool Session::pump_until(const std::function<bool()>& done, Clock::time_point deadline) {
  for (;;) {
    // Asked before any waiting, so a condition that already holds succeeds even with a limit of 0.
    if (done()) return true;
    if (pid_ < 0) return false;
    reap(WNOHANG);
    // `done` is asked once more because the reap just above may be what makes it true, as in
    // wait_exit().
    if (reaped_ && !master_open_) return done();
    // Rounded up, so a remainder of 0.4 ms becomes 1 ms instead of 0 and the wait does not end
    // early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return done();

    pollfd fds[2];
    nfds_t count = 0;
    int master_slot = -1;
    // POLLOUT is requested only with input queued; an idle terminal is nearly always writable, and
    // poll() would return at once each time. The pidfd is left out after the reap for the same
    // reason, as it stays readable.
    if (master_open_) {
      master_slot = static_cast<int>(count);
      fds[count++] = {master_, static_cast<short>(POLLIN | (pending_input_.empty() ? 0 : POLLOUT)), 0};
    }
    if (!reaped_ && pidfd_ >= 0) fds[count++] = {pidfd_, POLLIN, 0};
    // Some states come with no output (a terminal mode, a file the program
    // made): the condition is asked again every few milliseconds as well.
    long timeout = std::min<long>(left.count(), kPollSlice.count());
    int ready = poll(fds, count, static_cast<int>(timeout));
    if (ready < 0 && errno != EINTR) fail("poll");
    // Besides POLLIN this reacts to POLLHUP and POLLERR: only a read that fails or hits the end
    // clears master_open_, so a hang-up without data must reach read_master() too.
    if (master_slot >= 0 && fds[master_slot].revents != 0) {
      if (fds[master_slot].revents & POLLOUT) flush_input();
      if (fds[master_slot].revents & ~POLLOUT) read_master();
    }
  }
}

bool Session::wait_until(const std::function<bool(const Session&)>& done,
                         std::chrono::milliseconds limit) {
  return pump_until([&] { return done(*this); }, Clock::now() + limit);
}

bool Session::wait_for_text(const std::string& needle, std::chrono::milliseconds limit) {
  return wait_until(
      [&](const Session& s) { return s.screen_text().find(needle) != std::string::npos; },
      limit);
}

// Searches the raw bytes of the whole run, so text since erased from the screen still matches.
// Escape sequences count as well: a word whose colour changes half-way is found by wait_for_text()
// but not here.
bool Session::wait_for_output(const std::string& needle, std::chrono::milliseconds limit) {
  return wait_until(
      [&](const Session& s) { return s.output().find(needle) != std::string::npos; }, limit);
}

void Session::pump() {
  if (master_open_) read_master();
  reap(WNOHANG);
}

void Session::send(const std::string& bytes) {
  // Joins the same queue as the emulator's answers, so bytes reach the program in the order they
  // arose.
  pending_input_ += bytes;
  flush_input();
}

void Session::resize(int rows, int columns) {
  if (rows < 1 || columns < 1) throw std::invalid_argument("terminal session: bad size");
  // Output written before the resize is laid out at the old size.
  pump();
  vterm_set_size(vterm_, rows, columns);
  // open_terminal() takes the size from options_, so a resize before start() also holds for the
  // pty opened later.
  options_.rows = rows;
  options_.columns = columns;
  if (master_ >= 0) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
  }
}

void Session::signal(int sig) {
  if (pid_ < 0 || reaped_) return;
  // Falls back to the child alone when the group cannot be signalled.
  if (kill(-pid_, sig) != 0) kill(pid_, sig);
}

int Session::wait_exit(std::chrono::milliseconds limit) {
  if (pid_ < 0) {
    ADD_FAILURE() << "wait_exit: the program was never started";
    return -1;
  }
  // Success needs both the exit and the closed terminal, so output() is complete on return. A
  // child that was reaped while the terminal is still held open gets the separate failure below.
  if (pump_until([this] { return reaped_ && !master_open_; }, Clock::now() + limit))
    return status_;
  if (reaped_) {
    ADD_FAILURE() << options_.program << " " << describe_status(status_)
                  << ", but something it started still holds the terminal open after "
                  << limit.count() << " ms\n"
                  << describe();
    return status_;
  }
  ADD_FAILURE() << options_.program << " did not exit within " << limit.count()
                << " ms\n"
                << describe();
  kill_group();
  // Collect what it wrote until the kill closed the terminal.
  pump_until([this] { return reaped_ && !master_open_; }, Clock::now() + std::chrono::seconds(5));
  // Makes sure the status is collected even if the five seconds ran out; after SIGKILL this
  // blocking wait is expected to be short.
  reap(0);
  return status_;
}

// Checks with the kernel rather than relying on the last pump, so it can turn false between two
// waits while unread output remains.
bool Session::running() const {
  reap(WNOHANG);
  return pid_ > 0 && !reaped_;
}

int Session::exit_status() const { return reaped_ ? status_ : -1; }

int Session::restarts() const { return restarts_; }

const std::string& Session::output() const { return output_; }

termios Session::terminal_mode() const {
  termios mode{};
  if (master_ < 0) throw std::logic_error("terminal session: not started");
  // On Linux the master reports (and sets) the slave's mode.
  if (tcgetattr(master_, &mode) != 0) fail("tcgetattr on the pty master");
  return mode;
}

termios Session::initial_mode() const { return initial_mode_; }

void Session::set_terminal_mode(const termios& mode) {
  if (master_ < 0) throw std::logic_error("terminal session: not started");
  if (tcsetattr(master_, TCSANOW, &mode) != 0) fail("tcsetattr on the pty master");
}

pid_t Session::foreground_group() const {
  if (master_ < 0) throw std::logic_error("terminal session: not started");
  return tcgetpgrp(master_);
}

pid_t Session::child_pid() const { return pid_; }

// A read in it waits for a key: a mode with VMIN 0 polls (as a program
// that asks the terminal something and reads the answer).
bool in_key_mode(const termios& mode) {
  // Both flags must be off: the mode from cooked_mode() gives false, ICANON and ECHO cleared with
  // VMIN 1 gives true, and the same with VMIN 0 gives false.
  return (mode.c_lflag & (ICANON | ECHO)) == 0 && mode.c_cc[VMIN] >= 1;
}

}  // namespace harness
