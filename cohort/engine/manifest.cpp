#include "engine/manifest.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "bdd/errors.h"
#include "bdd/json_member.h"
#include "io/files.h"
#include "formats/format.h"
#include "engine/lock.h"
#include "simulator/profile.h"
#include "dataset/seeds.h"
#include "io/sha256.h"
#include "layers/registry.h"

namespace cohort {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

std::string digest_of(const std::string& what, const std::string& file)
{
    std::error_code error;
    if (!fs::is_regular_file(file, error))
        throw bdd::Error::because("cannot read the " + what + " " + file + ": " +
                      (fs::exists(file, error) ? "not a regular file" : "No such file or directory"));
    try {
        return file_sha256(file);
    } catch (const std::exception& e) {
        throw bdd::found_in("the " + what + " " + file, e);
    }
}

json folder_digests(const std::string& what, const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) throw bdd::Error::because("cannot read the " + what + " folder " + folder + ": " + error.message());
    for (const fs::directory_entry& entry : entries)
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    json digests = json::object();
    for (const std::string& name : names) digests[name] = digest_of(what + " file", folder + "/" + name);
    return digests;
}

std::string shown(const json& value)
{
    return value.dump();
}

// host-pid: unique among the processes writing into one shared folder.
std::string process_tag()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    std::string tag;
    for (const char* c = host; *c != '\0'; ++c)
        tag += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.' ? *c : '_';
    return tag + "-" + std::to_string(::getpid());
}

// The temporary manifest of a run: "manifest.json.<host>-<pid>.tmp".
bool is_temporary_manifest(const std::string& name)
{
    const std::string prefix = std::string(manifest_name) + ".";
    return name.size() > prefix.size() + 4 && name.starts_with(prefix) && name.ends_with(".tmp");
}

// What a run may leave in a folder that is not yet a data set: its lock, its temporary manifest.
bool is_left_before_manifest(const std::string& name)
{
    return name == lock_name || is_temporary_manifest(name);
}

// A whole number in first..last, or a bdd::Error naming the member.
std::uint64_t whole_number(const json& manifest, const std::string& path, const char* group, const char* key,
                           std::uint64_t first, std::uint64_t last)
{
    const json* value = &manifest;
    std::string member;
    for (const char* name : {group, key}) {
        if (name == nullptr) continue;
        member = bdd::member_path(member, name);
        value = bdd::find_member(*value, name);
        if (value == nullptr) throw bdd::Error::because("the manifest " + path + ": member \"" + member + "\" is missing");
    }
    const std::optional<std::uint64_t> number = bdd::whole_within(*value, first, last);
    if (!number)
        throw bdd::Error::because("the manifest " + path + ": member \"" + member + "\" is " + shown(*value) +
                                  ", not a whole number from " + std::to_string(first) + " to " +
                                  std::to_string(last));
    return *number;
}

}  // namespace

json input_digests(const Inputs& inputs)
{
    json digests = json{
        {"grammar", digest_of("grammar file", inputs.grammar)},
        {"patient", digest_of("patient file", inputs.patient)},
        {"intervals", digest_of("interval file", inputs.intervals)},
        {"drugs", folder_digests("drug database", inputs.drugs)},
        {"gestures", folder_digests("gesture database", inputs.gestures)},
        {"descriptors", folder_digests("descriptor database", inputs.descriptors)},
    };
    // Recorded only when given: without it the manifest is that of the built-in protocol.
    if (!inputs.protocol.empty()) digests["protocol"] = digest_of("protocol file", inputs.protocol);
    // Likewise the file of each layer: without it the manifest is that of a data set without the layer.
    for (const std::string& name : layers_given(inputs.layers))
        digests[name] = digest_of(layer_kind(name).input, inputs.layers.at(name));
    return digests;
}

json make_manifest(const Shape& shape, const std::vector<std::string>& parameters, const json& digests,
                   const std::string& procedure)
{
    json manifest{
        {"format", manifest_format},
        {"program", program_version},
        {"options",
         {{"surgeries", shape.surgeries},
          {"profiles", shape.profiles},
          {"period", shape.period},
          {"seed", shape.seed},
          {"block", shape.block},
          {"layout", shape.layout}}},
        {"parameters", parameters},
        {"inputs", digests},
        {"seed_mixing", seed_mixing},
        {"parts", shape.parts()},
    };
    if (!procedure.empty()) manifest["procedure"] = procedure;
    return manifest;
}

std::string first_difference(const json& there, const json& now)
{
    struct Walk {
        static std::string diff(const json& a, const json& b, const std::string& path)
        {
            if (a.is_object() && b.is_object()) {
                std::vector<std::string> keys;
                for (const auto& item : a.items()) keys.push_back(item.key());
                for (const auto& item : b.items())
                    if (!a.contains(item.key())) keys.push_back(item.key());
                std::sort(keys.begin(), keys.end());
                for (const std::string& key : keys) {
                    const std::string inner = path.empty() ? key : path + "." + key;
                    if (!a.contains(key)) return inner + " is absent there, " + shown(b[key]) + " now";
                    if (!b.contains(key)) return inner + " is " + shown(a[key]) + " there, absent now";
                    const std::string found = diff(a[key], b[key], inner);
                    if (!found.empty()) return found;
                }
                return "";
            }
            if (a == b) return "";
            return (path.empty() ? "the manifest" : path) + " is " + shown(a) + " there, " + shown(b) + " now";
        }
    };
    if (!there.is_object() || !now.is_object()) return Walk::diff(there, now, "");
    // The options before the inputs, which are long lists of digests.
    for (const char* key : {"format", "program", "options", "parameters", "seed_mixing", "parts", "inputs"}) {
        const json absent;
        const std::string found = Walk::diff(there.contains(key) ? there[key] : absent,
                                             now.contains(key) ? now[key] : absent, key);
        if (!found.empty()) return found;
    }
    return Walk::diff(there, now, "");
}

bool is_leftover_name(const std::string& name)
{
    if (is_temporary_manifest(name)) return true;
    const std::string digits =
        name.starts_with("part-") && name.ends_with(".tmp") ? name.substr(5, name.size() - 9) : "";
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

Shape manifest_shape(const json& manifest, const std::string& path)
{
    if (!manifest.is_object())
        throw bdd::Error::because("the manifest " + path + ": is " + shown(manifest) + ", not an object");
    whole_number(manifest, path, "format", nullptr, 1, manifest_format);
    Shape shape;
    shape.surgeries = whole_number(manifest, path, "options", "surgeries", 1, max_surgeries);
    shape.profiles = whole_number(manifest, path, "options", "profiles", 1, max_profiles);
    shape.period = static_cast<int>(whole_number(manifest, path, "options", "period", 1, 3600));
    if (!is_data_set_period(shape.period))
        throw bdd::Error::because("the manifest " + path + ": member \"options.period\" is " +
                      std::to_string(shape.period) + ", not a sampling period of a data set (" + data_set_periods() + ")");
    shape.seed = whole_number(manifest, path, "options", "seed", 0, UINT64_MAX);
    shape.block = whole_number(manifest, path, "options", "block", 1, max_block);
    const json& layout =
        manifest.at("options").contains("layout") ? manifest.at("options").at("layout") : json();
    const std::vector<std::string> formats = format_names();
    if (!layout.is_string() || std::find(formats.begin(), formats.end(), layout.get<std::string>()) == formats.end()) {
        std::string names;
        for (const std::string& name : formats) names += (names.empty() ? "\"" : " or \"") + name + "\"";
        throw bdd::Error::because("the manifest " + path + ": member \"options.layout\" is " + shown(layout) +
                         ", not " + names);
    }
    shape.layout = layout.get<std::string>();
    // A layer's tables are in the data set when its inputs hold the digest of its file.
    const json& inputs = manifest.contains("inputs") ? manifest.at("inputs") : json();
    const auto layer_file = [&](const std::string& name) {
        if (!inputs.is_object() || !inputs.contains(name)) return false;
        const json& digest = inputs.at(name);
        if (!digest.is_string() || digest.get<std::string>().size() != 64 ||
            digest.get<std::string>().find_first_not_of("0123456789abcdef") != std::string::npos)
            throw bdd::Error::because("the manifest " + path + ": member \"inputs." + name + "\" is " + shown(digest) +
                             ", not 64 hexadecimal digits");
        return true;
    };
    for (const LayerKind& kind : layer_kinds())
        if (layer_file(kind.name)) shape.layers.push_back(kind.name);
    const std::uint64_t parts = whole_number(manifest, path, "parts", nullptr, 0, UINT64_MAX);
    if (parts != shape.parts())
        throw bdd::Error::because("the manifest " + path + ": member \"parts\" is " + std::to_string(parts) +
                      ", but " + std::to_string(shape.surgeries) + " surgeries in parts of " +
                      std::to_string(shape.block) + " make " + std::to_string(shape.parts()));
    return shape;
}

json read_manifest(const std::string& folder)
{
    const std::string path = folder + "/" + manifest_name;
    try {
        return json::parse(read_file(path));
    } catch (const std::exception& e) {
        throw bdd::found_in("the manifest " + path, e);
    }
}

bool prepare_folder(const std::string& folder, const json& manifest)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw bdd::Error::because("cannot make the folder " + folder + ": " + error.message());
    const std::string path = folder + "/" + manifest_name;

    // True when the folder holds this data set's manifest; refuses the manifest of another one.
    const auto holds_this_data_set = [&] {
        if (!fs::exists(path, error)) return false;
        const std::string difference = first_difference(read_manifest(folder), manifest);
        if (difference.empty()) return true;
        // A run that failed before its first part leaves the manifest alone: say how to start again.
        bool holds_more = false;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            holds_more = holds_more || (name != manifest_name && !is_left_before_manifest(name));
        }
        throw bdd::Error::because(folder + " holds a data set made with other options or inputs: " + difference +
                         (holds_more ? std::string()
                                     : "; no part of it was made: remove " + folder +
                                           " (or give another --out) to make the data set with these"));
    };
    // A folder of something else is refused before anything is written into it.
    const auto refuse_other_content = [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            if (is_left_before_manifest(name)) continue;
            if (holds_this_data_set()) return;  // a run started at the same moment got there first
            throw bdd::Error::because(folder + " is not empty and holds no " + manifest_name +
                          ": it is not a data set of this program (first entry: " + name + ")");
        }
    };
    if (!holds_this_data_set()) refuse_other_content();

    // One run at a time checks and writes the manifest: a temporary manifest found then was left by
    // a run that ended before its rename, and goes.
    FolderLock lock(folder);
    const FolderLock::Claim claim = lock.wait_manifest();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (is_temporary_manifest(entry.path().filename().string())) fs::remove(entry.path(), error);
    if (holds_this_data_set()) return false;
    refuse_other_content();
    // Named per process, in case a run of an older version writes beside it.
    const std::string temporary = path + "." + process_tag() + ".tmp";
    try {
        write_file(temporary, manifest.dump(2) + "\n");
        rename_path(temporary, path);
        sync_folder(folder);
    } catch (const std::exception& e) {
        fs::remove(temporary, error);
        throw bdd::found_in("", e);
    }
    return true;
}

void withdraw_manifest(const std::string& folder)
{
    FolderLock lock(folder);
    const FolderLock::Claim claim = lock.wait_manifest();
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name != manifest_name && !is_left_before_manifest(name)) return;
    }
    if (fs::remove(folder + "/" + manifest_name, error)) sync_folder(folder);
}

}  // namespace cohort
