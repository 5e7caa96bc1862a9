/*
 * Runs short shell and printf commands in a Session and checks what the emulated screen, the raw
 * output, the terminal mode and the exit status say of them. A test fills an Options, builds a
 * Session from it, calls start() and then waits, for the exit or for something on the screen,
 * before it reads results; without that wait the program may not have written yet. Many of the
 * scripts report on themselves through /proc, tty and stty, so the child's side is checked as well
 * as the harness's. The fixture gives each test a scratch directory of its own.
 */
#include "terminal_session.h"

#include "game_directory.h"
#include "read_file.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace harness {
namespace {

using Stream = Options::Stream;

// The script goes to the shell as one argument, so it needs no quoting for the harness, just for
// the shell. All other options keep their defaults, and a test changes those it is about.
Options sh(const std::string& script) {
  Options o;
  o.program = "/bin/sh";
  o.args = {"-c", script};
  return o;
}

class TerminalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern has to be a writable string and its end
    // must stay as it is.
    std::string pattern = ::testing::TempDir() + "terminal_session_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { EXPECT_EQ(remove_all_below(dir_), ""); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST_F(TerminalSessionTest, ReadsBackTextColoursAndAttributes) {
  Options o;
  o.program = "printf";  // looked up in PATH
  // The doubled backslashes leave \033 as text, which printf turns into ESC. As this is printf's
  // format, a percent sign in it would be taken as a conversion.
  o.args = {"\\033[5;97;41mX\\033[0m"
            "\\033[38;2;0;0;170;48;5;3mY\\033[0m"
            "Z"
            "\\033[1;7;34mW\\033[0m"
            "\\033[44m\\033[2;1H\\033[K\\033[0m"};
  Session s(o);
  s.start();
  ASSERT_EQ(s.wait_exit(), 0) << s.describe();

  // Four characters and 76 spaces make the 80 columns: row_text pads with spaces to the full
  // width.
  EXPECT_EQ(s.row_text(1), "XYZW" + std::string(76, ' '));
  EXPECT_EQ(s.row_text(1).size(), 80u);

  Cell x = s.cell(1, 1);
  EXPECT_EQ(x.text, "X");
  EXPECT_TRUE(x.blink);
  EXPECT_FALSE(x.bold);
  // 97 is a bright foreground, 8 + 7 = 15, and 41 is background 1. Blink comes from the 5 and must
  // not show up as bold.
  EXPECT_EQ(x.fg_index, 15);
  EXPECT_EQ(x.bg_index, 1);

  Cell y = s.cell(1, 2);
  EXPECT_FALSE(y.blink);
  // An index of -2 says that the colour was given as RGB and is in fg_rgb: 0, 0, 170 becomes
  // 0x0000AA. The background came as a palette index, so it stays one.
  EXPECT_EQ(y.fg_index, -2);
  EXPECT_EQ(y.fg_rgb, 0x0000AAu);
  EXPECT_EQ(y.bg_index, 3);

  Cell z = s.cell(1, 3);
  // An index of -1 is the terminal's default colour, which the reset before Z brought back.
  EXPECT_EQ(z.fg_index, -1);
  EXPECT_EQ(z.bg_index, -1);
  EXPECT_FALSE(z.blink || z.bold || z.reverse);

  Cell w = s.cell(1, 4);
  EXPECT_TRUE(w.bold);
  EXPECT_TRUE(w.reverse);
  EXPECT_EQ(w.fg_index, 4);  // bold does not brighten the index

  // Erasing with a background set paints the erased cells with it.
  EXPECT_EQ(s.cell(2, 80).bg_index, 4);
  EXPECT_EQ(s.cell(3, 80).bg_index, -1);
}

TEST_F(TerminalSessionTest, DecodesUtf8IncludingWideCharacters) {
  Options o;
  o.program = "printf";
  // The box characters take columns 1 to 3, the wide character columns 4 and 5, and the
  // exclamation mark column 6.
  o.args = {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe6\x97\xa5!"};  // ╔═╗日!
  Session s(o);
  s.start();
  ASSERT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.cell(1, 2).text, "\xe2\x95\x90");
  EXPECT_EQ(s.cell(1, 4).text, "\xe6\x97\xa5");
  EXPECT_EQ(s.cell(1, 5).text, "");  // right half of the wide character
  EXPECT_EQ(s.cell(1, 6).text, "!");
  // The 14 counts bytes, not columns: four characters of 3 bytes, the exclamation mark and one
  // space. The empty right half of the wide character adds nothing to the row's text.
  EXPECT_EQ(s.row_text(1).substr(0, 14), "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe6\x97\xa5! ");
}

TEST_F(TerminalSessionTest, TracksCursorPositionAndVisibility) {
  Options o;
  o.program = "printf";
  o.args = {"\\033[?25l\\033[5;10H"};
  Session s(o);
  EXPECT_TRUE(s.cursor_visible());
  s.start();
  ASSERT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.cursor_row(), 5);
  EXPECT_EQ(s.cursor_column(), 10);
  EXPECT_FALSE(s.cursor_visible());
  // output() keeps the bytes as the program wrote them, escape sequences included.
  EXPECT_EQ(s.output(), "\033[?25l\033[5;10H");
}

TEST_F(TerminalSessionTest, PrefillStaysVisibleWhereNotOverwritten) {
  Options o;
  o.program = "printf";
  o.args = {"\\033[3;5HAB"};
  std::string line(80, 'x');
  // The last row gets no line break, since that would scroll the screen and lose the first row.
  for (int row = 1; row <= 25; ++row) o.prefill += line + (row < 25 ? "\r\n" : "");
  Session s(o);
  EXPECT_EQ(s.row_text(3), line);  // visible before the program runs
  s.start();
  ASSERT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.row_text(1), line);
  // The cursor was put at column 5, so AB replaces columns 5 and 6: 4 + 2 + 74 = 80.
  EXPECT_EQ(s.row_text(3), "xxxxAB" + std::string(74, 'x'));
  EXPECT_EQ(s.row_text(25), line);
  EXPECT_EQ(s.output(), "\033[3;5HAB");  // the prefill is not program output
}

TEST_F(TerminalSessionTest, StdinModes) {
  std::ofstream(path("input")) << "hello\n";
  struct Case {
    Stream mode;
    std::string expected;
  } cases[] = {
      {Stream::terminal, "tty /dev/pts/"},
      {Stream::dev_null, "eof /dev/null"},
      {Stream::pipe_closed_early, "eof pipe:"},
      {Stream::file, "line:hello " + path("input")},
      {Stream::closed, "closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The check for a missing descriptor has to come first, because read fails on a closed stdin
    // too and would be reported as eof. $$ stays the main shell's pid inside $( ), so readlink
    // looks at the shell's stdin and not at its own.
    Options o = sh(
        "if [ ! -e /proc/$$/fd/0 ]; then echo closed; "
        "elif [ -t 0 ]; then echo \"tty $(readlink /proc/$$/fd/0)\"; "
        "elif read l; then echo \"line:$l $(readlink /proc/$$/fd/0)\"; "
        "else echo \"eof $(readlink /proc/$$/fd/0)\"; fi");
    o.stdin_mode = c.mode;
    o.stdin_file = path("input");
    Session s(o);
    s.start();
    EXPECT_EQ(s.wait_exit(), 0);
    // Just the beginning is compared, as the number of the pts or of the pipe differs from run to
    // run.
    EXPECT_EQ(s.row_text(1).substr(0, c.expected.size()), c.expected) << s.describe();
  }
}

TEST_F(TerminalSessionTest, StdoutModes) {
  // The shell writes one line to stdout, then reports on stderr (still the
  // terminal) whether that worked.
  const std::string script = "echo to-stdout; echo \"status=$?\" >&2";

  {
    SCOPED_TRACE("file");
    Options o = sh(script);
    o.stdout_mode = Stream::file;
    o.stdout_file = path("out");
    Session s(o);
    s.start();
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(read_file(path("out")), "to-stdout\n");
    // What went to the file must not appear on the terminal as well; the newline of the status
    // line became CR LF there.
    EXPECT_EQ(s.output(), "status=0\r\n");
  }
  {
    SCOPED_TRACE("dev_null");
    Options o = sh(script);
    o.stdout_mode = Stream::dev_null;
    Session s(o);
    s.start();
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.output(), "status=0\r\n");
  }
  {
    SCOPED_TRACE("dev_full");
    Options o = sh(script);
    o.stdout_mode = Stream::dev_full;
    Session s(o);
    s.start();
    EXPECT_EQ(s.wait_exit(), 0);
    // Writes to /dev/full fail for lack of space, so echo returns 1. The shell may add a message
    // of its own on stderr, hence a search and not a comparison of the whole output. No time is
    // needed, as the program has already exited.
    EXPECT_TRUE(s.wait_for_text("status=1", std::chrono::milliseconds(0))) << s.describe();
  }
  {
    SCOPED_TRACE("pipe_closed_early");
    Options o = sh(script);
    o.stdout_mode = Stream::pipe_closed_early;
    Session s(o);
    // An ignored signal stays ignored across execve. Ignoring SIGPIPE around start() therefore
    // shows whether the child resets it; if it did not, echo would just fail and the shell would
    // go on.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    s.start();
    std::signal(SIGPIPE, previous);
    int status = s.wait_exit();
    // SIGPIPE is back to its default action in the child, whatever the test
    // process does with it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    // The signal ends the shell at the first echo, so the status line is never written.
    EXPECT_EQ(s.output(), "");
  }
}

TEST_F(TerminalSessionTest, ControllingTerminalOrNone) {
  struct Case {
    bool controlling;
    Stream stdin_mode;
    std::string expected;
  } cases[] = {
      {true, Stream::terminal, "/dev/pts/"},
      {false, Stream::dev_null, "not a tty\nno /dev/tty\nsid=pid\n"},
      {false, Stream::terminal, "/dev/pts/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Opening /dev/tty works only with a controlling terminal. Field 6 of /proc/PID/stat is the
    // session id, equal to the pid in a session leader. That last test also gives the script its
    // exit status, so the 0 expected below requires a session of its own in each case.
    Options o = sh(
        "tty; if (: </dev/tty) 2>/dev/null; then echo /dev/tty opens; "
        "else echo no /dev/tty; fi; "
        "set -- $(cat /proc/$$/stat); [ \"$6\" = $$ ] && echo sid=pid");
    o.controlling_terminal = c.controlling;
    o.stdin_mode = c.stdin_mode;
    o.stdout_mode = Stream::file;
    o.stdout_file = path("out");
    Session s(o);
    s.start();
    EXPECT_EQ(s.wait_exit(), 0);
    std::string out = read_file(path("out"));
    EXPECT_EQ(out.substr(0, c.expected.size()), c.expected);
    EXPECT_NE(out.find(c.controlling ? "/dev/tty opens" : "no /dev/tty"), std::string::npos)
        << out;
  }
}

TEST_F(TerminalSessionTest, EchoesTypedInputInCookedMode) {
  Session s(sh("read line; echo \"got:$line\""));
  s.start();
  termios mode = s.initial_mode();
  EXPECT_TRUE(mode.c_lflag & ICANON);
  EXPECT_TRUE(mode.c_lflag & ECHO);
  EXPECT_TRUE(mode.c_lflag & ISIG);
  // ONLCR is why output() shows CR LF in these tests where the scripts write a newline.
  EXPECT_EQ(mode.c_oflag & (OPOST | ONLCR), tcflag_t(OPOST | ONLCR));
  s.send("hello\r");  // Enter sends CR; ICRNL turns it into a newline
  EXPECT_EQ(s.wait_exit(), 0);
  // Row 1 is the terminal's echo of what was typed, row 2 the program's answer.
  EXPECT_EQ(s.row_text(1).substr(0, 6), "hello ");
  EXPECT_EQ(s.row_text(2).substr(0, 10), "got:hello ");
}

TEST_F(TerminalSessionTest, ReadsBackTheModeTheProgramSet) {
  // The text is written after stty has run, so once it shows, the mode is set. head then keeps the
  // program alive until one byte arrives.
  Session s(sh("stty -echo -icanon min 1; echo ready; head -c 1 >/dev/null"));
  s.start();
  ASSERT_TRUE(s.wait_for_text("ready")) << s.describe();
  termios now = s.terminal_mode();
  EXPECT_FALSE(now.c_lflag & ECHO);
  EXPECT_FALSE(now.c_lflag & ICANON);
  EXPECT_TRUE(now.c_lflag & ISIG);
  EXPECT_TRUE(s.initial_mode().c_lflag & ECHO);
  // No Enter is needed: with ICANON off and min 1, a single byte completes the read.
  s.send("q");
  EXPECT_EQ(s.wait_exit(), 0);
  // What the program leaves behind stays readable after it exits.
  EXPECT_FALSE(s.terminal_mode().c_lflag & ECHO);
}

TEST_F(TerminalSessionTest, AWaitForAModeChangeWithNoOutputEndsWhenItHolds) {
  // The mode changes a moment after the last output, and nothing follows it.
  Session s(sh("echo ready; sleep 0.2; stty -echo -icanon; sleep 60"));
  s.start();
  ASSERT_TRUE(s.wait_for_text("ready")) << s.describe();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(s.wait_until([](const Session& session) {
    return in_key_mode(session.terminal_mode());
  }, std::chrono::seconds(60))) << s.describe();
  // The change comes after about 0.2 s. A bound of 20 s leaves room for a slow machine and is
  // still far below the 60 s at which the wait would give up.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
      << "the wait ran on past the change";
}

TEST_F(TerminalSessionTest, ResizeReachesTheProgram) {
  // A shell runs a trap only after its foreground command ends, but wait returns at once on a
  // trapped signal; so the sleep runs in the background. Its streams are redirected so that it
  // does not hold the terminal open.
  Session s(sh(
      "trap 'stty size; kill $p; exit 0' WINCH; "
      "sleep 30 </dev/null >/dev/null 2>&1 & p=$!; "
      "stty size; echo ready; wait $p"));
  s.start();
  ASSERT_TRUE(s.wait_for_text("ready")) << s.describe();
  EXPECT_EQ(s.row_text(1).substr(0, 6), "25 80 ");
  s.resize(30, 100);
  EXPECT_EQ(s.rows(), 30);
  EXPECT_EQ(s.columns(), 100);
  EXPECT_EQ(s.wait_exit(), 0) << s.describe();
  // Rows 1 and 2 hold the first size and the ready line, so the trap's line is the third.
  EXPECT_EQ(s.row_text(3).substr(0, 7), "30 100 ");
  EXPECT_EQ(s.row_text(30).size(), 100u);
}

TEST_F(TerminalSessionTest, ReportsHowTheProgramEnded) {
  struct Case {
    std::string name;
    // Null for a script that ends by itself; otherwise it is called once the script has said it is
    // ready. Those scripts exec sleep, so the signal ends the very process whose status is read.
    std::function<void(Session&)> act;
    std::string script;
    bool exited;
    int code_or_signal;
  } cases[] = {
      {"exit code", nullptr, "exit 7", true, 7},
      {"killed itself", nullptr, "kill -TERM $$", false, SIGTERM},
      {"signal()", [](Session& s) { s.signal(SIGTERM); }, "echo ready; exec sleep 30",
       false, SIGTERM},
      {"^C typed", [](Session& s) { s.send("\003"); }, "echo ready; exec sleep 30", false,
       SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s(sh(c.script));
    s.start();
    // A script without an action may have ended by now, so running() is checked just for the
    // others.
    EXPECT_TRUE(s.running() || !c.act);
    if (c.act) {
      ASSERT_TRUE(s.wait_for_text("ready")) << s.describe();
      c.act(s);
    }
    int status = s.wait_exit();
    EXPECT_FALSE(s.running());
    EXPECT_EQ(s.exit_status(), status);
    if (c.exited) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code_or_signal) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.code_or_signal) << status;
    }
  }
}

TEST_F(TerminalSessionTest, AppliesEnvironmentAndDirectory) {
  setenv("TERMINAL_SESSION_DROP", "still here", 1);
  // The form ${NAME-unset} prints the word only if the variable is missing, so a variable that was
  // merely emptied would fail here.
  Options o = sh("echo \"[$HARNESS_ADDED] [${TERMINAL_SESSION_DROP-unset}] [$(pwd)]\"");
  o.set_env = {{"HARNESS_ADDED", "a b"}};
  o.unset_env = {"TERMINAL_SESSION_DROP"};
  o.directory = dir_;
  Session s(o);
  s.start();
  EXPECT_EQ(s.wait_exit(), 0);
  char real[4096];
  // pwd may print the resolved path where the temporary directory is reached through a link, so
  // the expected path is resolved too.
  ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
  EXPECT_EQ(s.output(), "[a b] [unset] [" + std::string(real) + "]\r\n");
  unsetenv("TERMINAL_SESSION_DROP");
}

TEST_F(TerminalSessionTest, ChildGetsOnlyItsStandardStreams) {
  int leaked = open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaked, 0);
  // $$ lists the shell's descriptors and not those of ls, which has the directory itself open.
  Session s(sh("ls -1 /proc/$$/fd"));
  s.start();
  EXPECT_EQ(s.wait_exit(), 0);
  close(leaked);
  EXPECT_EQ(s.output(), "0\r\n1\r\n2\r\n");
}

TEST_F(TerminalSessionTest, KeepsUpWithALotOfOutput) {
  Session s(sh("head -c 1000000 /dev/zero | tr '\\0' x; printf '\\nend'"));
  s.start();
  EXPECT_EQ(s.wait_exit(), 0);
  // The 5 are CR LF and the three letters of the last line.
  EXPECT_EQ(s.output().size(), 1000000u + 5u);  // newline became CR LF
  EXPECT_EQ(s.row_text(25).substr(0, 4), "end ");
  // 1000000 / 80 = 12500 rows exactly, so the row above the last line is full.
  EXPECT_EQ(s.row_text(24), std::string(80, 'x'));
}

TEST_F(TerminalSessionTest, AnswersTerminalQueries) {
  // Cursor position report: the emulator's answer reaches the program.
  Session s(sh(
      "stty -echo -icanon min 1; printf '\\033[3;7H\\033[6n'; "
      "reply=$(dd bs=1 count=6 2>/dev/null); "
      "case \"$reply\" in *'[3;7R') echo answered;; *) echo no answer;; esac"));
  s.start();
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_NE(s.screen_text().find("answered"), std::string::npos) << s.describe();
}

TEST_F(TerminalSessionTest, WaitingStopsEarlyOnceTheProgramHasExited) {
  Session s(sh("echo something else"));
  s.start();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(s.wait_for_text("never shown", std::chrono::seconds(30)));
  // The bound lies well below the 30 s allowed, so a wait that ran its full time would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(s.wait_for_text("something else", std::chrono::milliseconds(0)));
}

TEST_F(TerminalSessionTest, TimeOutFailsTheTestAndKillsTheProgram) {
  Session s(sh("echo started; exec sleep 30"));
  s.start();
  ASSERT_TRUE(s.wait_for_text("started"));
  int status = 0;
  // The macro takes the failure that wait_exit records, so this test passes only if there is one
  // with this text.
  EXPECT_NONFATAL_FAILURE(status = s.wait_exit(std::chrono::milliseconds(200)),
                          "did not exit within 200 ms");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_FALSE(s.running());
}

// A run that ends as a failed start (one of the statuses given, nothing
// written) is made again, as often as asked, and each restart is said and
// counted. Any other run stays as it ended: one that wrote nothing with
// another status or by a signal, and one that wrote before the status.
TEST_F(TerminalSessionTest, OnlyAFailedStartIsMadeAgain) {
  const char no_console[] = "exited with code 75 without writing anything (no console)";
  const char not_started[] = "exited with code 76 without writing anything (not started)";
  struct Case {
    const char* what;
    int silent_runs;         // runs that end so before the one that writes
    const char* silent_end;  // how they end, without a word
    int restarts;
    int expected_status;  // an exit code, or minus the signal
    const char* expected_text;
    int expected_runs;
    const char* said;  // what each restart says after the program's name
  } const cases[] = {
      {"a failed start, not asked", 1, "exit 75", 0, 75, "", 1, ""},
      {"a failed start, two restarts", 1, "exit 75", 2, 0, "started 2", 2, no_console},
      {"the other failed start", 1, "exit 76", 2, 0, "started 2", 2, not_started},
      {"more failed starts than restarts", 5, "exit 75", 2, 75, "", 3, no_console},
      {"a silent failure", 1, "exit 1", 2, 1, "", 1, ""},
      {"a silent success", 1, "exit 0", 2, 0, "", 1, ""},
      {"a silent end by a signal", 1, "kill -TERM $$", 2, -SIGTERM, "", 1, ""},
      {"none silent", 0, "exit 75", 2, 0, "started 1", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a counter file of its own, so its runs are numbered from 1. The name contains
    // spaces, hence the quotes in the script.
    const std::string count = path(std::string("runs-") + c.what);
    // Each run adds a line and takes the number of lines as its own number. With one silent run,
    // run 1 finds n = 1 and ends without a word; run 2 finds n = 2 and writes "started 2".
    Options o = sh("echo x >> '" + count + "'; n=$(wc -l < '" + count + "'); " +
                   "if [ $n -le " + std::to_string(c.silent_runs) + " ]; then " + c.silent_end +
                   "; fi; echo started $n");
    o.failed_starts = {{75, "no console"}, {76, "not started"}};
    o.restarts_of_failed_starts = c.restarts;
    Session s(o);
    ::testing::internal::CaptureStderr();
    s.start();
    // The capture covers start() alone, so the restarts have to be made and reported before it
    // returns.
    const std::string said = ::testing::internal::GetCapturedStderr();
    const int status = s.wait_exit();
    if (c.expected_status >= 0)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.expected_status) << s.describe();
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == -c.expected_status) << s.describe();
    // An empty expected text is found in any screen, so this checks only the cases that write.
    EXPECT_NE(s.screen_text().find(c.expected_text), std::string::npos) << s.describe();
    // A run adds two bytes, x and a newline. With five silent runs and two restarts there are
    // three runs and 6 bytes.
    EXPECT_EQ(read_file(count).size(), 2u * static_cast<size_t>(c.expected_runs));
    EXPECT_EQ(s.restarts(), c.expected_runs - 1);
    std::string expected_said;
    for (int restart = 1; restart < c.expected_runs; ++restart)
      expected_said += std::string("terminal session: /bin/sh ") + c.said + "; started again, " +
                       std::to_string(restart) + " of at most 2\n";
    EXPECT_EQ(said, expected_said);
  }
  Options o = sh("echo failed; exit 75");
  o.failed_starts = {{75, "no console"}};
  o.restarts_of_failed_starts = 2;
  Session s(o);
  s.start();
  EXPECT_EQ(WEXITSTATUS(s.wait_exit()), 75);
  EXPECT_EQ(s.output(), "failed\r\n");
  EXPECT_EQ(s.restarts(), 0);
}

// F_GETFD fails on a number that is not open, so this counts the open ones among the first 1024.
int open_descriptors() {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd)
    if (fcntl(fd, F_GETFD) != -1) ++count;
  return count;
}

TEST_F(TerminalSessionTest, StartFailsWhenTheProgramCannotRun) {
  struct Case {
    std::string what;  // expected in the message
    std::function<void(Options&)> set;
  } cases[] = {
      {"execve", [&](Options& o) { o.program = path("missing"); }},
      {"chdir", [&](Options& o) { o.directory = path("no-such-dir"); }},
      {"open " + path("no-input"),
       [&](Options& o) {
         o.stdin_mode = Stream::file;
         o.stdin_file = path("no-input");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted before the Session exists and again after the inner block has destroyed it, so a
    // descriptor left behind by a failed start shows as a difference.
    int before = open_descriptors();
    {
      Options o = sh("exit 0");
      c.set(o);
      Session s(o);
      try {
        s.start();
        ADD_FAILURE() << "start() did not throw";
      } catch (const std::runtime_error& e) {
        // The message must name the step that failed, which happened in the child or on the way to
        // it.
        EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
      }
      EXPECT_FALSE(s.running());
    }
    EXPECT_EQ(open_descriptors(), before);
  }
}

}  // namespace
}  // namespace harness
