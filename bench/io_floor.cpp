// io_floor: the cost of writing a run's output and nothing else.
//
//   io_floor SOURCE_DIR TARGET_DIR [CONSOLE_FILE]
//
// Reads every regular file of SOURCE_DIR (and CONSOLE_FILE, a captured standard output) into
// memory, then creates the same files in TARGET_DIR with the same bytes, each through its own
// file stream, and writes the console bytes to standard output. It prints to standard error the
// seconds spent writing (reading excluded): the floor that a program producing these files cannot
// go under on this machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_whole(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: io_floor SOURCE_DIR TARGET_DIR [CONSOLE_FILE]\n";
        return 1;
    }
    try {
        std::vector<std::pair<std::string, std::string>> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(argv[1]))
            if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), read_whole(entry.path()));
        std::sort(files.begin(), files.end());
        const std::string console = argc == 4 ? read_whole(argv[3]) : std::string();
        const fs::path target = argv[2];

        const auto start = std::chrono::steady_clock::now();
        for (const auto& [name, bytes] : files) {
            std::ofstream out(target / name, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) throw std::runtime_error("cannot write " + (target / name).string());
        }
        std::cout.write(console.data(), static_cast<std::streamsize>(console.size()));
        std::cout.flush();
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "%.6f\n", spent.count());
    } catch (const std::exception& e) {
        std::cerr << "ERROR: " << e.what() << '\n';
        return 2;
    }
    return 0;
}
