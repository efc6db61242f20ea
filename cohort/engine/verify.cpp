#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <limits>

#include <nlohmann/json.hpp>

#include "bdd/json_member.h"

#include "bdd/errors.h"
#include "dataset/dataset.h"
#include "io/files.h"
#include "formats/format.h"
#include "engine/generate.h"
#include "engine/manifest.h"
#include "io/sha256.h"

namespace cohort {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

struct Totals {
    std::uint64_t surgeries = 0, profiles = 0, event_rows = 0, series_rows = 0, bytes = 0;
};

// A part record is outside input (a copied, damaged or hostile folder): each member is checked
// before it is used, and the first one at fault is named.
class Record {
public:
    struct File {
        std::uint64_t bytes;
        std::string sha256;
    };

    Record(const json& record, const Shape& shape, std::uint64_t part) : shape_(shape), part_(part)
    {
        if (!record.is_object()) fault("the record", "is " + json_text(record) + ", not an object");
        const std::uint64_t number = count(record, "part");
        if (number != part)
            fault("member \"part\"", "is " + std::to_string(number) + ": the record of another part");
        const json& surgeries = member(record, "surgeries");
        const json expected = {shape.first_surgery(part), shape.last_surgery(part)};
        if (surgeries != expected)
            fault("member \"surgeries\"", "is " + json_text(surgeries) + ", not " + expected.dump());
        if (count(record, "profiles") != shape.units(part))
            fault("member \"profiles\"",
                  "is " + json_text(record.at("profiles")) + ", not " + std::to_string(shape.units(part)));
        const json& rows = member(record, "rows");
        event_rows = count(rows, "events", " of \"rows\"");
        series_rows = count(rows, "series", " of \"rows\"");
        const json& files = member(record, "files");
        if (!files.is_object()) fault("member \"files\"", "is " + json_text(files) + ", not an object");
        for (const auto& [name, entry] : files.items()) {
            const std::string of_file = " of file \"" + name + "\"";
            if (!is_file_of_part(name))
                fault("file " + json_text(json(name)), "is not the name of a file of this part");
            if (!entry.is_object())
                fault("the entry" + of_file, "is " + json_text(entry) + ", not an object");
            const std::uint64_t bytes = count(entry, "bytes", of_file);
            const json& sha256 = member(entry, "sha256", of_file);
            if (!sha256.is_string() || sha256.get<std::string>().size() != 64 ||
                sha256.get<std::string>().find_first_not_of("0123456789abcdef") != std::string::npos)
                fault("member \"sha256\"" + of_file,
                      "is " + json_text(sha256) + ", not 64 hexadecimal digits");
            listed.emplace(name, File{bytes, sha256.get<std::string>()});
        }
        for (const std::string& name : make_format(shape.layout)->required_files(shape))
            if (listed.count(name) == 0) fault("member \"files\"", "does not list " + name);
    }

    std::map<std::string, File> listed;
    std::uint64_t event_rows = 0, series_rows = 0;

private:
    // "part.json: <what> <text>", what being a member ("member \"bytes\" of file \"profiles.csv\"").
    [[noreturn]] static void fault(const std::string& what, const std::string& text)
    {
        throw std::runtime_error(std::string(part_record) + ": " + what + " " + text);
    }
    // At most 80 characters of a value, for a message.
    static std::string json_text(const json& value) { return bdd::shown_json(value, 80); }
    // Member `name` of `object`, which is member `where` (" of file \"profiles.csv\"") of the record.
    static const json& member(const json& object, const char* name, const std::string& where = "")
    {
        const json* value = bdd::find_member(object, name);
        if (value == nullptr) fault("member \"" + std::string(name) + "\"" + where, "is missing");
        return *value;
    }
    static std::uint64_t count(const json& object, const char* name, const std::string& where = "")
    {
        const json& value = member(object, name, where);
        const std::optional<std::uint64_t> number =
            bdd::whole_within(value, 0, std::numeric_limits<std::uint64_t>::max());
        if (!number) fault("member \"" + std::string(name) + "\"" + where, "is " + json_text(value) + ", not a whole number");
        return *number;
    }
    // A plain name of the part's files, as its format knows them.
    bool is_file_of_part(const std::string& name) const
    {
        return make_format(shape_.layout)->is_file_of_part(shape_, part_, name);
    }

    const Shape& shape_;
    std::uint64_t part_;
};

// What a listed file of the part is, links not followed: "" when a regular file.
std::string not_regular(const std::string& dir, const std::string& name)
{
    std::error_code error;
    const std::size_t slash = name.find('/');
    if (slash != std::string::npos) {
        const fs::file_status folder = fs::symlink_status(dir + "/" + name.substr(0, slash), error);
        if (fs::is_symlink(folder)) return name.substr(0, slash) + " is a symbolic link";
        if (!fs::is_directory(folder)) return name + " is missing";
    }
    const fs::file_status status = fs::symlink_status(dir + "/" + name, error);
    if (fs::is_symlink(status)) return name + " is a symbolic link";
    if (!fs::exists(status)) return name + " is missing";
    if (!fs::is_regular_file(status)) return name + " is not a regular file";
    return "";
}

// Checks one part against its record and adds it to the totals; returns what is wrong ("" if whole).
std::string check_part(const std::string& folder, const Shape& shape, std::uint64_t part, Totals& totals)
{
    const std::string dir = folder + "/" + part_name(part);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(dir, error);
    if (!fs::exists(status)) return "is missing";
    if (fs::is_symlink(status)) return "is a symbolic link";
    if (!fs::is_directory(status)) return "is not a folder";
    try {
        const std::string problem = not_regular(dir, part_record);
        if (!problem.empty()) return problem;
        json parsed;
        try {
            parsed = json::parse(read_file(dir + "/" + part_record));
        } catch (const std::exception& e) {
            return std::string(part_record) + " cannot be read: " + e.what();
        }
        const Record record(parsed, shape, part);
        std::uint64_t bytes_found = 0;
        for (const auto& [name, entry] : record.listed) {
            const std::string not_file = not_regular(dir, name);
            if (!not_file.empty()) return not_file;
            const std::string path = dir + "/" + name;
            const std::uint64_t bytes = fs::file_size(path);
            if (bytes != entry.bytes)
                return name + " has " + std::to_string(bytes) + " bytes, its record " +
                       std::to_string(entry.bytes);
            if (file_sha256(path) != entry.sha256) return name + " differs from its record (SHA-256)";
            bytes_found += bytes;
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const std::string name = entry.path().lexically_relative(dir).string();  // links not followed
            if (entry.is_directory() && !entry.is_symlink()) continue;
            if (name != part_record && record.listed.count(name) == 0)
                return "holds a file its record does not list: " + name;
        }
        totals.surgeries += shape.last_surgery(part) - shape.first_surgery(part) + 1;
        totals.profiles += shape.units(part);
        totals.event_rows += record.event_rows;
        totals.series_rows += record.series_rows;
        totals.bytes += bytes_found;
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The leftovers of unfinished runs in the folder, by name.
std::vector<std::string> leftovers(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (is_leftover_name(entry.path().filename().string()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

int verify(const std::string& folder)
{
    json manifest;
    try {
        manifest = json::parse(read_file(folder + "/" + manifest_name));
    } catch (const std::exception& e) {
        throw bdd::found_in("no data set in " + folder + ": its " + manifest_name + " cannot be read", e);
    }
    const Shape shape = manifest_shape(manifest, folder + "/" + manifest_name);
    const std::uint64_t parts = shape.parts();
    Totals totals;
    std::uint64_t bad = 0;
    for (std::uint64_t part = 0; part < parts; ++part) {
        const std::string problem = check_part(folder, shape, part, totals);
        if (problem.empty()) continue;
        ++bad;
        std::fprintf(stderr, "ERROR: %s %s\n", part_name(part).c_str(), problem.c_str());
    }
    const std::vector<std::string> left = leftovers(folder);
    for (const std::string& name : left)
        std::fprintf(stderr, "ERROR: %s is left by an unfinished run (cohort generate on %s removes it)\n",
                     name.c_str(), folder.c_str());
    if (bad != 0)
        std::fprintf(stderr, "ERROR: %llu of %llu parts of %s are missing or damaged\n",
                     static_cast<unsigned long long>(bad), static_cast<unsigned long long>(parts),
                     folder.c_str());
    if (bad != 0 || !left.empty()) return bdd::exit_failure;
    std::printf(
        "%s: %llu part%s whole: %llu surgeries, %llu profiles, %llu rows (%llu events, %llu series), "
        "%llu bytes\n",
        folder.c_str(), static_cast<unsigned long long>(parts), parts == 1 ? "" : "s",
        static_cast<unsigned long long>(totals.surgeries), static_cast<unsigned long long>(totals.profiles),
        static_cast<unsigned long long>(totals.event_rows + totals.series_rows),
        static_cast<unsigned long long>(totals.event_rows),
        static_cast<unsigned long long>(totals.series_rows), static_cast<unsigned long long>(totals.bytes));
    return 0;
}

}  // namespace cohort
