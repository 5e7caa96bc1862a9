// A command line run through the command interpreter, as the DOS C
// run-time's system() did: the program named by COMSPEC, or else
// command.com from the current directory and then from each directory of
// PATH, started with function 4Bh and the command tail " /c LINE", with
// the program's own environment; its status comes from function 4Dh.

#include "common/ascii.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/environment.h"
#include "platform/dos/far_memory.h"
#include "platform/dos/interrupts.h"
#include "platform/host.h"
#include "platform/dos_errors.h"

namespace {

constexpr unsigned short exec_program = 0x4B00;
constexpr unsigned short get_return_code = 0x4D00;
constexpr int longest_tail = 125;       // characters, " /c " and the line
constexpr int name_size = 128;          // a DOS path and its terminating zero
constexpr unsigned short first_fcb = 0x5C;   // in the program segment prefix
constexpr unsigned short second_fcb = 0x6C;
constexpr int not_found = 2;                 // error numbers of the DOS table
constexpr int access_denied = 13;

struct exec_parameters {
    unsigned short environment;  // 0: a copy of the program's own
    unsigned short tail_offset, tail_segment;
    unsigned short first_fcb_offset, first_fcb_segment;
    unsigned short second_fcb_offset, second_fcb_segment;
};

int last_status;  // of the last command that ran

// The count, the characters and the carriage return that ends them.
char command_tail[longest_tail + 2];
exec_parameters parameters;
unsigned long stack_during_exec;

struct attempt {
    bool started;
    int status;        // when started
    int error_number;  // when not
};

int copy(char* to, int at, const char* text) {
    while (*text != '\0' && at < name_size - 1) to[at++] = *text++;
    to[at] = '\0';
    return at;
}

bool make_command_tail(const char* line) {
    static const char switch_c[] = " /c ";
    int length = 0;
    for (const char* at = switch_c; *at != '\0'; ++at) command_tail[1 + length++] = *at;
    for (const char* at = line; *at != '\0'; ++at) {
        if (length == longest_tail) return false;
        command_tail[1 + length++] = *at;
    }
    command_tail[0] = static_cast<char>(length);
    command_tail[1 + length] = '\r';
    return true;
}

// Function 4Bh keeps no register on the oldest DOS, the stack included:
// the stack and the segments are saved and restored around it.
attempt exec(const char* program) {
    const unsigned short segment = program_segment();
    parameters = exec_parameters{0, near_offset(command_tail), segment,
                                 first_fcb, segment, second_fcb, segment};
    unsigned long a = exec_program;
    unsigned long d = near_offset(program);
    unsigned long b = near_offset(&parameters);
    bool failed;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movl %%esp, %%cs:%[saved]\n\t"
        "int $0x21\n\t"
        "movw %%cs, %%bp\n\t"
        "movw %%bp, %%ss\n\t"
        "movl %%cs:%[saved], %%esp\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "popl %%ebp"
        : "=@ccc"(failed), "+a"(a), "+d"(d), "+b"(b), [saved] "+m"(stack_during_exec)
        :
        : "ecx", "esi", "edi", "memory", "cc");
    if (failed) return attempt{false, 0, error_number_for_dos_code(a & 0xFFFF)};
    // The interpreter's exit code, with how it ended (0 normally, 1 by a
    // break, 2 by a critical error) in the high byte.
    return attempt{true, dos_call(get_return_code).ax, 0};
}

bool may_fall_back(const attempt& tried) {
    return !tried.started &&
           (tried.error_number == not_found || tried.error_number == access_denied);
}

bool has_extension(const char* name) {
    const char* dot = nullptr;
    for (const char* at = name; *at != '\0'; ++at) {
        if (*at == '.') dot = at;
        if (*at == '\\' || *at == '/' || *at == ':') dot = nullptr;
    }
    return dot != nullptr;
}

// Function 4Bh would load a batch file's text as a program and run it, so
// a batch file is taken for no interpreter at all.
bool is_batch_file(const char* name) {
    int length = 0;
    while (name[length] != '\0') ++length;
    return length >= 4 && equal_ignoring_ascii_case(name + length - 4, ".bat");
}

// A name without an extension is tried as .com, then as .exe; never as
// .bat (above).
attempt start(const char* name) {
    if (is_batch_file(name)) return attempt{false, 0, not_found};
    if (has_extension(name)) return exec(name);
    static const char* const extensions[] = {".com", ".exe"};
    char full_name[name_size];
    attempt tried{false, 0, not_found};
    for (const char* extension : extensions) {
        copy(full_name, copy(full_name, 0, name), extension);
        tried = exec(full_name);
        if (!may_fall_back(tried)) return tried;
    }
    return tried;
}

attempt start_from_path() {
    static const char interpreter[] = "command.com";
    char path[name_size];
    char full_name[name_size];
    attempt tried{false, 0, not_found};
    if (!environment_value("PATH", path, sizeof path)) return tried;
    for (const char* entry = path; *entry != '\0';) {
        int length = 0;
        while (entry[length] != '\0' && entry[length] != ';') ++length;
        if (length > 0 && length < name_size - 14) {
            int at = 0;
            for (; at < length; ++at) full_name[at] = entry[at];
            if (full_name[at - 1] != '\\' && full_name[at - 1] != '/' &&
                full_name[at - 1] != ':')
                full_name[at++] = '\\';
            copy(full_name, at, interpreter);
            tried = exec(full_name);
            if (!may_fall_back(tried)) return tried;
        }
        entry += length;
        if (*entry == ';') ++entry;
    }
    return tried;
}

attempt start_interpreter() {
    char comspec[name_size];
    if (environment_value("COMSPEC", comspec, sizeof comspec) && comspec[0] != '\0') {
        attempt tried = start(comspec);
        if (tried.started || !may_fall_back(tried)) return tried;
    }
    attempt tried = start("command.com");
    if (tried.started || !may_fall_back(tried)) return tried;
    return start_from_path();
}

}  // namespace

// The interpreter carries out the line's "> NAME" itself. No signal asks a
// DOS program to end while a command runs: a Ctrl-C then goes to the
// command, and the launcher goes on when it has ended, so nothing is
// cleaned up here.
command_result host_run_command(const char* line, const char*, void (*)()) {
    // A tail too long for the program segment prefix: DOS's own error for it.
    constexpr int invalid_format = 11;
    if (!make_command_tail(line))
        return command_result{command_not_started, -1, error_number_for_dos_code(invalid_format)};
    // Ctrl-C and critical errors are the command's, as DOS gives them.
    give_interrupts_back();
    const attempt tried = start_interpreter();
    take_interrupts();
    if (!tried.started) return command_result{command_not_started, -1, tried.error_number};
    last_status = tried.status;
    return command_result{command_ran, tried.status, 0};
}

// Function 4Dh says in its high byte how the interpreter ended: 1 by
// Ctrl-C or Ctrl-Break.
bool host_command_broken_off() { return (last_status >> 8) == 1; }
