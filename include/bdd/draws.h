#pragma once
// The source of every random draw of the simulator: the sequence of the C library generator, the
// values rand() gives after srand(seed), taken from a state of the program's own so that a draw
// takes no lock. Before any seeding the sequence is the one of seed 1, as for rand().
//
// Everything that draws goes through next_draw and everything that seeds through seed_draws; the
// C library's own rand() state is left alone.

namespace bdd
{

// Restarts the sequence at `seed`, as srand(seed) restarts rand().
void seed_draws(unsigned seed);

// The next value of the sequence, in [0, RAND_MAX].
int next_draw();

} // namespace bdd
