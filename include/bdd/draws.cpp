#include "bdd/draws.h"

#include <cstdint>
#include <cstdlib>

namespace bdd
{

namespace
{

// rand() is random() on the additive feedback generator of degree 31 and separation 3 that
// initstate sets up over a 128-byte state. The C library seeds a state of our own (srandom_r does
// what srand does); the step is taken here, as random_r takes it, without a call or a lock.
struct DrawState {
    char buffer[128] = {};
    random_data data = {};
    DrawState() { initstate_r(1, buffer, sizeof buffer, &data); }
};

DrawState draw_state;

} // namespace

void seed_draws(unsigned seed)
{
    srandom_r(seed, &draw_state.data);
}

int next_draw()
{
    random_data& d = draw_state.data;
    const std::uint32_t sum = static_cast<std::uint32_t>(*d.fptr) + static_cast<std::uint32_t>(*d.rptr);
    *d.fptr = static_cast<std::int32_t>(sum);
    ++d.fptr;
    ++d.rptr;
    if (d.fptr >= d.end_ptr)
        d.fptr = d.state;
    else if (d.rptr >= d.end_ptr)
        d.rptr = d.state;
    return static_cast<int>(sum >> 1);
}

} // namespace bdd
