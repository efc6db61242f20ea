// The archive format pinned byte for byte: one database file and one sequence file, compared with
// committed hex dumps. They carry the release-1.72 header (library version 17) and the class numbers
// of the registration order: ImpactDrug 0, ImpactGest 1, Drug 2, Gesture 3, Descriptor 4.

#include <cctype>
#include <cstdint>
#include <string>

#include "archive_test_support.h"

namespace
{

using Fixture = ArchiveTest;

std::string hex_of(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string fixture_hex(const std::string& name)
{
    std::string hex;
    for (char c : file_bytes(std::string(ARCHIVE_FIXTURES) + "/" + name))
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    return hex;
}

std::string bytes_of_hex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

int class_number_at(const std::string& bytes, std::size_t offset)
{
    return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[offset]) |
                                     (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

const std::string header_hex = "1600000000000000"
                               "73657269616c697a6174696f6e3a3a61726368697665"
                               "1100"
                               "04080408"
                               "01000000";

TEST_F(Fixture, DatabaseFileBytes)
{
    saveIntoFile(fixture_drug(), path("sufe01.bin"));
    const std::string hex = hex_of(file_bytes(path("sufe01.bin")));
    EXPECT_EQ(hex.substr(0, 80), header_hex);
    EXPECT_EQ(hex, fixture_hex("drug_sufe01.hex"));
}

TEST_F(Fixture, SequenceFileBytes)
{
    bdd::EventSequence sequence(fixture_sequence());
    saveIntoFile(sequence.events(), path("event_sequence.bin"));
    const std::string bytes = file_bytes(path("event_sequence.bin"));
    EXPECT_EQ(hex_of(bytes), fixture_hex("event_sequence.hex"));

    // Where each kind first appears as a pointer, its class number.
    struct Pointer {
        std::size_t offset;
        int class_number;
    };
    for (const Pointer& p :
         {Pointer{0x39, 2}, Pointer{0x89, 0}, Pointer{0xf7, 1}, Pointer{0x1c2, 3}, Pointer{0x285, 4}})
        EXPECT_EQ(class_number_at(bytes, p.offset), p.class_number) << std::hex << p.offset;
}

TEST_F(Fixture, CommittedFilesReadBack)
{
    write_bytes(path("sufe01.bin"), bytes_of_hex(fixture_hex("drug_sufe01.hex")));
    Drug drug;
    getFromFile(drug, path("sufe01.bin"));
    EXPECT_EQ(archived_fields(drug), archived_fields(fixture_drug()));

    write_bytes(path("event_sequence.bin"), bytes_of_hex(fixture_hex("event_sequence.hex")));
    bdd::EventSequence read;
    getFromFile(read.events(), path("event_sequence.bin"));
    const bdd::EventSequence expected(fixture_sequence());
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(archived_fields(*read[i]), archived_fields(*expected[i]));
}

TEST_F(Fixture, LibraryVersion18IsReadToo)
{
    std::string bytes = bytes_of_hex(fixture_hex("drug_sufe01.hex"));
    bytes[30] = 18;
    write_bytes(path("sufe01.bin"), bytes);
    Drug drug;
    getFromFile(drug, path("sufe01.bin"));
    EXPECT_EQ(drug.get_id(), "sufe01");
}

} // namespace
