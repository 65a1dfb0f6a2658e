#include "backup/archive.h"
#include "fuzz/fuzz.h"
#include "support/file.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <set>
#include <sys/stat.h>

// Whatever an uploaded archive holds, it is refused before anything is unpacked exactly when one of its
// members is something other than a file or a folder (a symbolic or hard link, a pipe, a device), has an
// absolute name, or has a name with a ".." component, and an archive that is unpacked puts only files and
// folders inside its folder and nothing beside it. The
// archives are written here, with the names stored plainly, split over the prefix field, in a long-name
// member or in an extended header in front of a decoy name.

namespace {

constexpr char archive_file[] = "/tmp/upload.tgz";
constexpr char around[] = "/tmp/unpack";
constexpr char place[] = "/tmp/unpack/place";

enum class Store { plain, prefix, long_name, extended };

struct Member {
    std::string name; ///< the member's name as a reader takes it
    char type;
    std::string target; ///< of a link
    std::string data;
    Store store;
    std::string decoy; ///< the name field behind an extended header
};

// Tar.

void put_field(std::string &block, size_t at, size_t size, std::string_view text) {
    std::memcpy(block.data() + at, text.data(), std::min(size, text.size()));
}

void put_number(std::string &block, size_t at, size_t size, uint64_t value) {
    put_field(block, at, size, fmt::format("{:0{}o}", value, size - 1));
}

std::string padded(std::string data) {
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return data;
}

std::string header(std::string_view name, std::string_view prefix, char type, std::string_view target,
                   size_t size) {
    std::string block(512, '\0');
    put_field(block, 0, 100, name);
    put_number(block, 100, 8, type == '5' ? 0755 : 0644);
    put_number(block, 108, 8, 0);
    put_number(block, 116, 8, 0);
    put_number(block, 124, 12, size);
    put_number(block, 136, 12, 1700000000);
    put_field(block, 148, 8, "        ");
    block[156] = type;
    put_field(block, 157, 100, target);
    put_field(block, 257, 8,
              std::string_view{"ustar\0"
                               "00",
                               8});
    put_field(block, 265, 32, "root");
    put_field(block, 297, 32, "root");
    put_field(block, 345, 155, prefix);
    unsigned sum = 0;
    for (const char c : block)
        sum += static_cast<unsigned char>(c);
    put_field(block, 148, 8, fmt::format("{:06o}", sum) + std::string(1, '\0') + " ");
    return block;
}

std::string extended_record(std::string_view key, std::string_view value) {
    const size_t body = key.size() + value.size() + 3; // blank, '=' and line feed
    size_t length = body + 1;
    while (fmt::format("{}", length).size() + body != length)
        ++length;
    return fmt::format("{} {}={}\n", length, key, value);
}

std::string tar(const std::vector<Member> &members) {
    std::string archive;
    for (const Member &member : members) {
        const size_t size = member.type == '0' ? member.data.size() : 0;
        std::string name = member.name, prefix;
        switch (member.store) {
        case Store::plain:
            break;
        case Store::prefix:
            // At a slash with something before and after it.
            if (const size_t slash = name.size() < 3 ? std::string::npos : name.rfind('/', name.size() - 2);
                slash != std::string::npos && slash > 0 && slash <= 155 && name.size() - slash - 1 <= 100) {
                prefix = name.substr(0, slash);
                name.erase(0, slash + 1);
            }
            break;
        case Store::long_name:
            archive += header("././@LongLink", "", 'L', "", name.size() + 1);
            archive += padded(name + '\0');
            break;
        case Store::extended: {
            const std::string records = extended_record("path", name);
            archive += header("PaxHeaders/member", "", 'x', "", records.size());
            archive += padded(records);
            name = member.decoy;
            break;
        }
        }
        archive += header(name, prefix, member.type, member.target, size);
        archive += padded(member.type == '0' ? member.data : "");
    }
    archive.append(1024, '\0');
    return archive;
}

// Gzip, with the data in stored blocks.

uint32_t crc32(std::string_view data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_le(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string gzipped(std::string_view data) {
    std::string out{"\x1f\x8b\x08\0\0\0\0\0\0\x03", 10};
    size_t at = 0;
    do {
        const size_t length = std::min<size_t>(data.size() - at, 65535);
        out += at + length == data.size() ? '\x01' : '\x00';
        put_le(out, static_cast<uint32_t>(length), 2);
        put_le(out, static_cast<uint32_t>(~length & 0xFFFF), 2);
        out.append(data.substr(at, length));
        at += length;
    } while (at < data.size());
    put_le(out, crc32(data), 4);
    put_le(out, static_cast<uint32_t>(data.size()), 4);
    return out;
}

// Fuzzed members.

std::string next_component(FuzzedDataProvider &input) {
    const char *const components[] = {"etc", "config", "..", ".", "", "tmp", "unpack", "a", "Ostra.conf"};
    std::string component = next_name(input, components);
    std::erase(component, '/');
    return component;
}

std::string next_path(FuzzedDataProvider &input) {
    std::string path;
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        path = "/";
        break;
    case 1:
        path = "./";
        break;
    default:
        break;
    }
    for (size_t count = input.ConsumeIntegralInRange<size_t>(1, 4); count > 0; --count) {
        path += next_component(input);
        if (count > 1 || input.ConsumeBool())
            path += '/';
    }
    return path;
}

Member next_member(FuzzedDataProvider &input) {
    const char types[] = {'0', '0', '0', '5', '5', '2', '1', '6', '3', '4', '7'};
    Member member;
    member.type = types[input.ConsumeIntegralInRange<size_t>(0, std::size(types) - 1)];
    member.name = next_path(input);
    if (member.type == '1' || member.type == '2')
        member.target = next_path(input);
    member.data = next_text(input);
    member.store = static_cast<Store>(input.ConsumeIntegralInRange(0, 3));
    member.decoy = input.ConsumeBool() ? "decoy" : next_path(input);
    if (member.decoy.empty())
        member.decoy = "decoy";
    // A name too long for its field goes in a long-name member.
    if (member.name.empty())
        member.name = "a";
    if ((member.store == Store::plain || member.store == Store::prefix) && member.name.size() > 100)
        member.store = Store::long_name;
    return member;
}

std::vector<std::string_view> components_of(std::string_view path) {
    std::vector<std::string_view> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t slash = std::min(path.find('/', at), path.size());
        parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

bool is_unsafe(const Member &member) {
    if ((member.type != '0' && member.type != '5') || member.name.starts_with('/'))
        return true;
    const auto parts = components_of(member.name);
    return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

/// The path below the folder that a member takes: its components without "." and empty ones.
std::string landing(std::string_view name) {
    std::string path;
    for (const std::string_view part : components_of(name))
        if (!part.empty() && part != ".")
            path += fmt::format("{}{}", path.empty() ? "" : "/", part);
    return path;
}

/// Whether tar unpacks these safe members without a complaint: files and folders that never stand where
/// the other kind must be.
bool unpacks_cleanly(const std::vector<Member> &members) {
    std::set<std::string> files, folders;
    for (const Member &member : members) {
        if (member.type != '0' && member.type != '5')
            return false;
        const std::string path = landing(member.name);
        const bool folder = member.type == '5';
        // A file is named by its last component.
        const std::string_view last = components_of(member.name).back();
        if (path.empty() || (!folder && (last.empty() || last == ".")))
            return false;
        (folder ? folders : files).insert(path);
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            folders.insert(path.substr(0, slash));
    }
    for (const std::string &file : files)
        if (folders.contains(file))
            return false;
    return true;
}

std::vector<std::string> names_in(const char *folder) {
    auto names = ostra::list_folder(folder).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    return names;
}

/// Everything below `folder` is a folder or a file of one name.
bool only_files_and_folders(const std::string &folder) {
    for (const std::string &name : ostra::list_folder(folder).value_or(std::vector<std::string>{})) {
        const std::string path = fmt::format("{}/{}", folder, name);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            return false;
        if (S_ISDIR(info.st_mode)) {
            if (!only_files_and_folders(path))
                return false;
        } else if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
            return false;
        }
    }
    return true;
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    std::vector<Member> members;
    for (size_t count = input.ConsumeIntegralInRange<size_t>(1, 6); count > 0; --count)
        members.push_back(next_member(input));
    const bool unsafe = std::any_of(members.begin(), members.end(), is_unsafe);

    (void)ostra::remove_tree(around);
    CHECK(ostra::make_folders(place));
    rig::put(archive_file, gzipped(tar(members)));
    const char *const watched[] = {"/", "/tmp", "/etc", "/etc/config", around};
    std::vector<std::vector<std::string>> before;
    for (const char *folder : watched)
        before.push_back(names_in(folder));

    const ostra::Status unpacked = ostra::backup::unpack_uploaded(archive_file, place);
    if (unsafe) {
        // Refused as forbidden, or as unreadable where tar cannot read what was written.
        CHECK(!unpacked && (unpacked.error() == EPERM || unpacked.error() == EIO));
        CHECK(names_in(place).empty());
    } else {
        CHECK(unpacked || unpacked.error() == EIO);
        CHECK(unpacked || !unpacks_cleanly(members));
        CHECK(only_files_and_folders(place));
    }
    for (size_t i = 0; i < std::size(watched); ++i)
        CHECK(names_in(watched[i]) == before[i]);
}
