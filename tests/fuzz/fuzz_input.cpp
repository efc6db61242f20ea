#include "fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <unistd.h>

namespace fuzz {

const std::string& write_input(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/bdd-fuzz-" + std::to_string(getpid());
    }();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

void silence_stdout()
{
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    std::cout.rdbuf(nullptr);  // also drops what the C++ stream would buffer
}

}  // namespace fuzz
