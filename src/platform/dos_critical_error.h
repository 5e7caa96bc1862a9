// What the DOS launcher answers to a critical error (interrupt 24h): a
// drive that is not ready, a disk that is write-protected, a read that
// fails. Pure, so that it builds and is tested on any system.
#pragma once

// The answers of interrupt 24h, in AL.
constexpr int critical_error_fail = 3;
// Not an answer of DOS's: the error goes on to DOS's own handler, which
// asks the user "Abort, Retry, Fail?".
constexpr int critical_error_to_dos = -1;

// AH as DOS gives it to the handler: bit 3 set when the call may fail
// (DOS 3.1 and later). Failing the call lets the launcher say what
// happened in its own panel; where DOS allows no failure, only DOS's
// own handler can answer.
// C linkage: the handler, written in assembly, calls it with the argument
// in EAX, whatever the compiler's default convention (the DOS build's is
// -mregparm=3, a native build's another).
#if defined(__i386__)
#define BALEMIRE_ARGUMENT_IN_EAX __attribute__((regparm(3)))
#else
#define BALEMIRE_ARGUMENT_IN_EAX
#endif
extern "C" BALEMIRE_ARGUMENT_IN_EAX int critical_error_answer(unsigned char allowed_actions);
