// Mounts that no other process on the machine can hold on to.
#ifndef BALEMIRE_TESTS_SUPPORT_PRIVATE_MOUNTS_H
#define BALEMIRE_TESTS_SUPPORT_PRIVATE_MOUNTS_H

#include <string>

namespace harness {

// Moves the test process into a mount namespace of its own, its mounts
// propagating nowhere, so that what it mounts from then on is seen only by
// it and the programs it starts. A test that unmounts a disk to mount it
// again needs this: a process elsewhere that creates a mount namespace
// meanwhile (unshare -m, a container) gets a copy of every mount it can
// see, which keeps the file system alive after the unmount, and the next
// mount of the same image gives back that same file system, not the disk.
// Returns "" on success, otherwise what failed.
std::string enter_private_mount_namespace();

}  // namespace harness

#endif  // BALEMIRE_TESTS_SUPPORT_PRIVATE_MOUNTS_H
