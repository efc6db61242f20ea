#pragma once
// Captures what the code under test writes to standard output and standard error.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

class Captured_output
{
  public:
    Captured_output() : old_out_(std::cout.rdbuf(out_.rdbuf())), old_err_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~Captured_output()
    {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    Captured_output(const Captured_output&) = delete;
    Captured_output& operator=(const Captured_output&) = delete;

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

  private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};

// Writes `content` into a file of the test's temporary folder and returns its path.
inline std::string Write_temp_file(const std::string& name, const std::string& content)
{
    const std::string path = (std::filesystem::path(testing::TempDir()) / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}
