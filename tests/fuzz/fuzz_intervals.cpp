// Reads a parameter interval file of any content for the four simulated parameters.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "intervals.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& file = fuzz::write_input(data, size);
    std::vector<float> base(4), begin(4);
    try {
        read_patient_parameters(file, {"FC", "PAS", "PAM", "PAD"}, base, begin);
    } catch (const std::exception&) {
    }
    return 0;
}
