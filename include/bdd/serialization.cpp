#include "bdd/serialization.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace bdd
{

void write_archive_header(std::ostream& out)
{
    // Length 22 (8 bytes), "serialization::archive", library version 17 (2 bytes), the sizes of
    // int, long, float and double, and the int 1 (byte order check).
    static const unsigned char header[40] = {0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 's',  'e',
                                             'r',  'i',  'a',  'l',  'i',  'z',  'a',  't',  'i',  'o',
                                             'n',  ':',  ':',  'a',  'r',  'c',  'h',  'i',  'v',  'e',
                                             0x11, 0x00, 0x04, 0x08, 0x04, 0x08, 0x01, 0x00, 0x00, 0x00};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
}

std::string read_file_bytes(const std::string& file)
{
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) throw std::runtime_error("cannot open the file: " + error.message());
    if (!std::filesystem::is_regular_file(status)) throw std::runtime_error("not a regular file");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open the file: ") + std::strerror(errno));
    std::string bytes;
    char block[65536];
    while (in) {
        in.read(block, sizeof block);
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > max_archive_size)
            throw std::runtime_error("file larger than " + std::to_string(max_archive_size) + " bytes");
    }
    if (in.bad()) throw std::runtime_error("read error");
    return bytes;
}

void require_fully_read(const CheckedIArchive& ar)
{
    if (ar.remaining() != 0)
        throw std::runtime_error(std::to_string(ar.remaining()) +
                                 " bytes left over after the object: the file holds another kind of object");
}

void replace_file(const std::string& file, const std::string& bytes)
{
    const std::string part = file + ".part";
    auto failure = [&part](const std::string& what) {
        const int error = errno;
        std::remove(part.c_str());
        return std::runtime_error(what + (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    };
    errno = 0;
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) throw failure("cannot open " + part + " for writing");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw failure("write error");
    errno = 0;
    if (std::rename(part.c_str(), file.c_str()) != 0) throw failure("cannot replace the file");
}

}  // namespace bdd
