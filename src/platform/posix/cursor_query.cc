// The cursor's place, asked of the terminal: the answer arrives on the
// terminal's input like typed keys, so the question is asked only when no
// key waits there, the answer is read without echo, never more bytes at a
// time than the answers still owe (what comes after them stays for the
// user's shell), and a key typed in between is given back where the system
// lets a program do so.
//
// The question is followed by a second one that every terminal of this
// kind answers, what it is (ESC [ c), and the terminal answers both in
// order: once the second answer is in, the first has come or never will,
// and nothing of either is left behind for the shell, however slow the
// line. Only a terminal that answers neither is waited for to the limit.

#include "platform/posix/cursor_query.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/posix/write_fully.h"

namespace {

constexpr char questions[] = "\x1b[6n\x1b[c";

// How long the second answer may trail the first.
constexpr int second_answer_milliseconds = 250;

// Reads the answers out of the bytes as they come: ESC [ ROW ; COLUMN R,
// where the cursor is, and ESC [ ? ... c, what the terminal is. The bytes
// around them are the user's keys.
class answer_reader {
  public:
    void take(unsigned char byte) {
        if (length_ == 0) {
            if (byte == 0x1B) add(byte);
            else keep_as_typed(byte);
            return;
        }
        if (length_ == 1) {
            if (byte == '[') add(byte);
            else give_up(byte);
            return;
        }
        if (length_ == 2 && byte == '?') {
            in_kind_ = true;
            add(byte);
        } else if (in_kind_) {
            take_kind(byte);
        } else if (byte >= '0' && byte <= '9') {
            int& number = in_column_ ? column_ : row_;
            if (number < 10000) number = number * 10 + (byte - '0');
            add(byte);
        } else if (byte == ';' && !in_column_) {
            in_column_ = true;
            add(byte);
        } else if (byte == 'R' && in_column_ && row_ > 0 && column_ > 0 && !placed_) {
            placed_ = true;
            answered_row_ = row_;
            answered_column_ = column_;
            start_again();
        } else {
            give_up(byte);
        }
    }

    // The fewest bytes that the answers, well formed, still hold: reading
    // that many at a time never takes a key typed behind them. The
    // shortest are ESC [ 1 ; 1 R and ESC [ ? c, and a terminal that cannot
    // tell its cursor's place may answer the second alone.
    int bytes_owed() const {
        const int kind_shortest = 4;
        if (kind_told_) return 0;
        if (length_ < 2) return kind_shortest - length_;  // the kind's answer may be all
        if (in_kind_) return 1;
        if (placed_) return 1;  // a key's, which owes at least one more
        int place_owed;  // what is read so far is the place's, or a key's
        if (!in_column_) place_owed = row_ > 0 ? 3 : 4;
        else place_owed = column_ > 0 ? 1 : 2;
        return place_owed + kind_shortest;
    }

    bool placed() const { return placed_; }  // the cursor's place came
    bool kind_told() const { return kind_told_; }  // the second answer came
    int row() const { return answered_row_; }
    int column() const { return answered_column_; }
    const unsigned char* typed() const { return typed_; }
    int typed_length() const { return typed_length_; }

  private:
    void take_kind(unsigned char byte) {
        if ((byte >= '0' && byte <= '9') || byte == ';') {
            add(byte);
        } else if (byte == 'c' && !kind_told_) {
            kind_told_ = true;
            start_again();
        } else {
            give_up(byte);
        }
    }
    // What an answer may not hold is no answer; but what the terminal is
    // may run long (xterm's takes 40 bytes): past the candidate's room its
    // digits are read on, unkept.
    void add(unsigned char byte) {
        if (length_ < static_cast<int>(sizeof candidate_)) candidate_[length_++] = byte;
        else if (!in_kind_) give_up(byte);
    }
    void keep_as_typed(unsigned char byte) {
        if (typed_length_ < static_cast<int>(sizeof typed_)) typed_[typed_length_++] = byte;
    }
    void start_again() {
        length_ = 0;
        row_ = column_ = 0;
        in_column_ = in_kind_ = false;
    }
    // What looked like an answer was a key (an arrow, say).
    void give_up(unsigned char byte) {
        const int length = length_;
        start_again();
        for (int i = 0; i < length; ++i) keep_as_typed(candidate_[i]);
        if (byte == 0x1B) add(byte);
        else keep_as_typed(byte);
    }

    unsigned char candidate_[64];
    int length_ = 0;
    int row_ = 0, column_ = 0;
    bool in_column_ = false, in_kind_ = false;
    bool placed_ = false, kind_told_ = false;
    int answered_row_ = 0, answered_column_ = 0;
    unsigned char typed_[128];
    int typed_length_ = 0;
};

long long milliseconds_now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether the cursor's place came: the wait ends with the second answer,
// a short while after the first, or at the limit. LEAD and the questions
// go out in one write.
cursor_query_result ask(int terminal, const char* lead, answer_reader* reader) {
    char asking[32];
    size_t length = lead == nullptr ? 0 : std::strlen(lead);
    if (length > sizeof asking - sizeof questions) {  // too long to go with them
        if (!write_fully(terminal, lead, length)) return cursor_not_asked;
        length = 0;
    }
    if (length > 0) std::memcpy(asking, lead, length);
    std::memcpy(asking + length, questions, sizeof questions - 1);
    if (!write_fully(terminal, asking, length + sizeof questions - 1)) return cursor_not_asked;
    long long deadline = milliseconds_now() + cursor_answer_milliseconds;
    bool placed = false;
    while (!reader->kind_told()) {
        const long long left = deadline - milliseconds_now();
        if (left <= 0) break;
        pollfd readable{terminal, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left));
        if (ready < 0) continue;  // interrupted: the deadline still holds
        if (ready == 0) break;
        unsigned char bytes[16];
        int owed = reader->bytes_owed();
        if (owed > static_cast<int>(sizeof bytes)) owed = sizeof bytes;
        const ssize_t count = read(terminal, bytes, static_cast<size_t>(owed));
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (count <= 0) break;  // hung up, or no longer readable
        for (ssize_t i = 0; i < count; ++i) reader->take(bytes[i]);
        if (reader->placed() && !placed) {
            placed = true;
            const long long second = milliseconds_now() + second_answer_milliseconds;
            if (second < deadline) deadline = second;
        }
    }
    return reader->placed() ? cursor_told : cursor_not_told;
}

// Keys typed while the answer was awaited go back into the terminal's
// input, in order, for whoever reads next. Only a privileged program may
// do so on newer systems; elsewhere they are lost.
void give_back_typed(int terminal, const answer_reader& reader) {
    for (int i = 0; i < reader.typed_length(); ++i) {
        char byte = static_cast<char>(reader.typed()[i]);
        if (ioctl(terminal, TIOCSTI, &byte) != 0) return;
    }
}

}  // namespace

cursor_query_result query_cursor(const char* lead, int* row, int* column) {
    // A descriptor of our own, so that its O_NONBLOCK touches no one else's.
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (terminal < 0) return cursor_not_asked;
    termios mode;
    cursor_query_result result = cursor_not_asked;
    if (tcgetpgrp(terminal) == getpgrp() && tcgetattr(terminal, &mode) == 0) {
        sigset_t held, before;
        sigemptyset(&held);
        const int ending_or_stopping[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN,
                                          SIGTTOU, SIGHUP, SIGTERM};
        for (int signal_number : ending_or_stopping) sigaddset(&held, signal_number);
        sigprocmask(SIG_BLOCK, &held, &before);
        termios quiet = mode;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        quiet.c_cc[VMIN] = 0;
        quiet.c_cc[VTIME] = 0;
        // TCSANOW: nothing typed is thrown away. Counted in this mode, the
        // keys waiting include a line not yet ended; with any there the
        // answer would come behind them, and nothing is asked.
        int waiting = 0;
        if (tcsetattr(terminal, TCSANOW, &quiet) == 0) {
            if (ioctl(terminal, FIONREAD, &waiting) == 0 && waiting == 0) {
                answer_reader reader;
                result = ask(terminal, lead, &reader);
                give_back_typed(terminal, reader);
                if (result == cursor_told) {
                    *row = reader.row();
                    *column = reader.column();
                }
            }
            tcsetattr(terminal, TCSANOW, &mode);
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    close(terminal);
    return result;
}
