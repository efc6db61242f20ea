#include "dataset.h"

#include <algorithm>
#include <cstdio>

namespace cohort {

std::uint64_t Shape::last_surgery(std::uint64_t part) const
{
    return std::min(surgeries, (part + 1) * block);
}

std::uint64_t Shape::units(std::uint64_t part) const
{
    return (last_surgery(part) - first_surgery(part) + 1) * profiles;
}

namespace {

std::string numbered(const char* prefix, int width, std::uint64_t number)
{
    char text[48];
    std::snprintf(text, sizeof text, "%s-%0*llu", prefix, width, static_cast<unsigned long long>(number));
    return text;
}

}  // namespace

std::string part_name(std::uint64_t part)
{
    return numbered("part", 5, part);
}

std::string surgery_name(std::uint64_t surgery)
{
    return numbered("surgery", 6, surgery);
}

}  // namespace cohort
