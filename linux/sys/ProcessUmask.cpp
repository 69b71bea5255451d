#include "ProcessUmask.h"

#include <cstdio>

unsigned int ProcessUmask() {
    // Linux 4.7 and later show it; asking umask() itself means setting it,
    // which another thread could see halfway.
    unsigned int mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        }
        std::fclose(status);
    }
    return mask & 0777;
}
