// SPDX-License-Identifier: MIT
#include "host/common/find_program.h"

#include <unistd.h>

#include <cstdlib>

// Tries each PATH directory in order and returns the first candidate that access reports as
// executable.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string p = path ? path : "/usr/bin:/bin";
    // start may equal p.size(), so a trailing colon still yields its last, empty entry.
    for (size_t start = 0; start <= p.size();) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        const std::string dir = end > start ? p.substr(start, end - start) : std::string(".");
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}
