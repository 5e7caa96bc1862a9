// The names of the host adapters' private directories, on every host that
// has the adapters: ".deusf-PID.XXXXXX" and ".DOOM2-PID.XXXXXX".
#pragma once

// Whether NAME has that form: a dot, one of the adapters' names, '-',
// digits, '.', and six letters or digits.
bool is_private_directory_name(const char* name);
