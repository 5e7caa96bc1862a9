// The stand-in game of the peak-memory benchmark: tells the benchmark that
// it runs (one byte on the descriptor named by BENCH_READY_FD) and waits
// until the benchmark has read the launcher's memory (one byte, or the end,
// on BENCH_GO_FD). Exits 0.

#include <unistd.h>

#include <cstdlib>

int main() {
    const char* ready = std::getenv("BENCH_READY_FD");
    const char* go = std::getenv("BENCH_GO_FD");
    if (ready == nullptr || go == nullptr) return 2;
    char byte = 'r';
    if (write(std::atoi(ready), &byte, 1) != 1) return 3;
    while (read(std::atoi(go), &byte, 1) < 0) {
    }
    return 0;
}
