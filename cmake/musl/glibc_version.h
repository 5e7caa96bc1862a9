/* For glibc's C++ headers on musl: they ask which glibc this is, and musl
   is none. */
#ifndef __GLIBC_PREREQ
#define __GLIBC_PREREQ(major, minor) 0
#endif
