// Reads archive bytes of any content as one database event or as an event sequence. Any outcome but
// an exception of the system (a crash, a sanitizer report, a leak, a huge allocation) is a finding.
// ARCHIVE_CLASS is Drug, Gesture, Descriptor or Sequence (set by the build).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "bdd/Descriptor.h"
#include "bdd/Drug.h"
#include "bdd/EventSequence.h"
#include "bdd/Gesture.h"
#include "bdd/serialization.h"
#include "fuzz_input.h"

namespace {
using Sequence = std::vector<Event*>;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::silence_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
#if defined(ARCHIVE_SEQUENCE)
        bdd::EventSequence sequence;
        bdd::read_archive_bytes(sequence.events(), bytes);
        for (Event* event : sequence.events()) (void)event->toString();
#else
        ARCHIVE_CLASS event;
        bdd::read_archive_bytes(event, bytes);
        (void)event.toString();
#endif
    } catch (const std::exception&) {
    }
    return 0;
}
