// Runs a program in a pseudo-terminal and reads its screen back through a
// real terminal emulator (libvterm), so tests can check what a person would
// see: text, colours, cursor, terminal mode, and what went to the streams.
//
// Everything happens on the calling thread: output from the program reaches
// the emulator only while one of the wait_* calls (or pump()) runs. The
// accessors show the screen as of the last of those.
#ifndef BALEMIRE_TESTS_SUPPORT_TERMINAL_SESSION_H
#define BALEMIRE_TESTS_SUPPORT_TERMINAL_SESSION_H

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace harness {

struct Options {
  // Path of the executable. A name without '/' is looked up in PATH; a
  // relative path is taken relative to the test's working directory (not to
  // `directory`).
  std::string program;
  std::vector<std::string> args;  // argv[1..]; argv[0] is `program`
  std::string directory;          // working directory of the child; "" = inherit
  int rows = 25, columns = 80;    // pty and emulator size

  // Changes on top of the test's own environment (unset_env applied first).
  // The child is told what the emulator is, whatever terminal the tests run
  // in: TERM=xterm-256color and no NO_COLOR, unless these name them.
  std::vector<std::pair<std::string, std::string>> set_env;
  std::vector<std::string> unset_env;

  // Raw bytes fed into the emulator before the program starts: what the
  // terminal showed before. No newline translation happens here, so end
  // lines with "\r\n".
  std::string prefill;

  enum class Stream {
    terminal,           // the pty slave
    dev_null,           // /dev/null
    closed,             // the descriptor is not open in the child
    file,               // stdin: read from *_file; stdout/stderr: write
                        // (create/truncate) *_file, read it afterwards
    dev_full,           // /dev/full: writes fail with ENOSPC
    pipe_closed_early,  // stdin: a pipe already at EOF; stdout/stderr: a
                        // pipe with no reader (writes get SIGPIPE/EPIPE)
  };
  Stream stdin_mode = Stream::terminal;
  std::string stdin_file;
  Stream stdout_mode = Stream::terminal;
  std::string stdout_file;
  Stream stderr_mode = Stream::terminal;
  std::string stderr_file;

  // false: the child calls setsid() and never acquires a controlling
  // terminal, so opening /dev/tty fails. Streams still set to `terminal` are
  // then the pty slave opened without becoming the controlling terminal
  // (useful for stderr, so error messages still show on the screen).
  bool controlling_terminal = true;

  // false: the emulator's answers to queries (where the cursor is, what the
  // terminal is) are dropped, as from a terminal that does not answer.
  bool answers_queries = true;

  // A starter that stands between the test and the program (Wine's
  // on_its_console.exe) may give up, for a fault of the emulator's own,
  // having started nothing: it then ends with one of these exit statuses
  // without writing a byte. With restarts_of_failed_starts above 0, start()
  // waits for the first output and starts a run that ended so again, at
  // most that many times, each time saying on standard error the status it
  // saw and what it means; restarts() counts them. Every other run is left
  // as it ended, also one that wrote nothing for any other reason.
  struct FailedStart {
    int status;        // the exit status that marks it
    std::string what;  // what it means, for the message
  };
  std::vector<FailedStart> failed_starts;
  int restarts_of_failed_starts = 0;
};

struct Cell {
  std::string text;  // UTF-8 of the cell; " " when empty, "" for the right
                     // half of a double-width character
  // Palette index (0-255) when the colour was set by index, -1 when it is
  // the terminal's default, -2 when it was set as 24-bit RGB.
  int fg_index = -1, bg_index = -1;
  // The colour as 0xRRGGBB: the exact value when set as RGB, otherwise the
  // emulator's palette or default colour.
  std::uint32_t fg_rgb = 0, bg_rgb = 0;
  bool bold = false, underline = false, italic = false, blink = false,
       reverse = false;
};

class Session {
 public:
  explicit Session(Options options);
  ~Session();  // kills the child's process group if still running
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the pty, forks and execs the program. Throws std::runtime_error
  // when that fails (including an exec failure reported by the child).
  void start();

  // The screen. Rows and columns are 1-based; out of range throws
  // std::out_of_range.
  int rows() const;
  int columns() const;
  std::string row_text(int row) const;  // full width, trailing blanks kept
  std::string screen_text() const;      // all rows joined with '\n'
  Cell cell(int row, int column) const;
  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const;
  bool alternate_screen() const;  // the program switched to the alt screen
  int bell_count() const;
  // The screen framed with row numbers, the cursor and the child's state:
  // for failure messages, e.g. ASSERT_TRUE(s.wait_for_text("x")) << s.describe();
  std::string describe() const;

  // Pumps program output into the emulator until `done` holds (true) or the
  // limit passes (false). `done` is asked after each piece of output and
  // every few milliseconds, so a state that comes with no output (a terminal
  // mode, a file) is seen as soon as it holds. Also returns false as soon as
  // the program has exited and all its output has been read, since nothing
  // can change then.
  bool wait_until(const std::function<bool(const Session&)>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(30));
  bool wait_for_text(const std::string& needle,
                     std::chrono::milliseconds limit = std::chrono::seconds(30));  // anywhere on screen
  bool wait_for_output(const std::string& needle,
                       std::chrono::milliseconds limit = std::chrono::seconds(30));  // in output()
  // Reads whatever output is available now, without waiting.
  void pump();

  // Types bytes into the terminal (written to the pty master; what does not
  // fit right away is written while pumping).
  void send(const std::string& bytes);
  // Resizes the pty (the kernel sends SIGWINCH to the foreground process
  // group) and the emulator.
  void resize(int rows, int columns);
  // Sends a signal to the child's process group (the child leads its own
  // session and group). Does nothing once the child has been reaped.
  void signal(int sig);

  // Pumps output until the child exits and the terminal is closed on its
  // side, then returns the raw wait status. On time-out it records a test
  // failure (ADD_FAILURE), kills the process group and returns the status
  // of the killed child. A child that exited while something it started
  // still holds the terminal open is a failure too.
  int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(30));
  bool running() const;
  int exit_status() const;  // raw wait status; -1 while not reaped

  // How often start() started the program again after a failed start.
  int restarts() const;

  const std::string& output() const;  // every byte the program wrote to the pty
  termios terminal_mode() const;      // the pty's termios now
  termios initial_mode() const;       // the termios the child started with
  // Sets the pty's mode, as a program in its foreground would.
  void set_terminal_mode(const termios& mode);
  // The pty's foreground process group now.
  pid_t foreground_group() const;
  pid_t child_pid() const;

 private:
  struct Callbacks;  // libvterm's callbacks, defined with the implementation
  friend struct Callbacks;

  void launch();
  // The failed start that the run ended as, or nullptr.
  const Options::FailedStart* failed_start();
  int open_terminal();  // the pty in cooked mode at its size; returns the slave
  void await_exec(int exec_read, const std::string& path);  // throws when it failed
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::steady_clock::time_point deadline);
  void read_master();  // clears master_open_ once the slave side is closed
  void flush_input();
  void feed(const char* bytes, std::size_t size);
  void reap(int flags) const;
  void kill_group();
  void check_position(int row, int column) const;

  Options options_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  int master_ = -1;
  int pidfd_ = -1;
  bool master_open_ = false;  // the slave side may still produce output
  pid_t pid_ = -1;
  mutable bool reaped_ = false;
  mutable int status_ = -1;
  std::string output_;
  std::string pending_input_;
  termios initial_mode_{};
  bool cursor_visible_ = true;
  bool alternate_screen_ = false;
  int bells_ = 0;
  int restarts_ = 0;
};

// Whether a terminal in this mode reads one key at a time without echo, as
// for a program that waits for a key.
bool in_key_mode(const termios& mode);

}  // namespace harness

#endif  // BALEMIRE_TESTS_SUPPORT_TERMINAL_SESSION_H
