// The cursor's place, asked of the terminal: the answer arrives on the
// terminal's input like typed keys, so the question is asked only when no
// key waits there, the answer is read without echo one byte at a time (what
// comes after it stays for the user's shell), and a key typed in between is
// given back where the system lets a program do so.

#include "platform/posix/cursor_query.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/write_fully.h"

namespace {

constexpr char question[] = "\x1b[6n";

// Reads ESC [ ROW ; COLUMN R out of the bytes as they come; the bytes
// around it are the user's keys.
class answer_reader {
  public:
    // Takes one byte; true once the answer is whole.
    bool take(unsigned char byte) {
        if (length_ == 0) {
            if (byte == 0x1B) add(byte);
            else keep_as_typed(byte);
            return false;
        }
        if (length_ == 1) {
            if (byte == '[') add(byte);
            else give_up(byte);
            return false;
        }
        if (byte >= '0' && byte <= '9') {
            int& number = in_column_ ? column_ : row_;
            if (number < 10000) number = number * 10 + (byte - '0');
            add(byte);
        } else if (byte == ';' && !in_column_) {
            in_column_ = true;
            add(byte);
        } else if (byte == 'R' && in_column_ && row_ > 0 && column_ > 0) {
            return true;
        } else {
            give_up(byte);
        }
        return false;
    }

    int row() const { return row_; }
    int column() const { return column_; }
    const unsigned char* typed() const { return typed_; }
    int typed_length() const { return typed_length_; }

  private:
    void add(unsigned char byte) {
        if (length_ < static_cast<int>(sizeof candidate_)) candidate_[length_++] = byte;
    }
    void keep_as_typed(unsigned char byte) {
        if (typed_length_ < static_cast<int>(sizeof typed_)) typed_[typed_length_++] = byte;
    }
    // What looked like the answer was a key (an arrow, say).
    void give_up(unsigned char byte) {
        for (int i = 0; i < length_; ++i) keep_as_typed(candidate_[i]);
        length_ = 0;
        row_ = column_ = 0;
        in_column_ = false;
        take(byte);
    }

    unsigned char candidate_[16];
    int length_ = 0;
    int row_ = 0, column_ = 0;
    bool in_column_ = false;
    unsigned char typed_[64];
    int typed_length_ = 0;
};

long long milliseconds_now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool ask(int terminal, answer_reader* reader) {
    if (!write_fully(terminal, question, sizeof question - 1)) return false;
    const long long deadline = milliseconds_now() + cursor_answer_milliseconds;
    for (;;) {
        const long long left = deadline - milliseconds_now();
        if (left <= 0) return false;
        pollfd readable{terminal, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left));
        if (ready < 0) continue;  // interrupted: the deadline still holds
        if (ready == 0) return false;
        unsigned char byte;
        const ssize_t count = read(terminal, &byte, 1);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (count <= 0) return false;  // hung up, or no longer readable
        if (reader->take(byte)) return true;
    }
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

bool query_cursor(int* row, int* column) {
    // A descriptor of our own, so that its O_NONBLOCK touches no one else's.
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (terminal < 0) return false;
    termios mode;
    bool answered = false;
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
                answered = ask(terminal, &reader);
                give_back_typed(terminal, reader);
                if (answered) {
                    *row = reader.row();
                    *column = reader.column();
                }
            }
            tcsetattr(terminal, TCSANOW, &mode);
        }
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
    close(terminal);
    return answered;
}
