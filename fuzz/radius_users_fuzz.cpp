#include "accounts/radius_users.h"
#include "fuzz/fuzz.h"

#include <algorithm>
#include <cstring>
#include <ostra/accounts/radius_users.h>
#include <tuple>
#include <vector>

// Whatever the users file holds, each change that succeeds does exactly what it says to the list of users as
// it reads back: an added user comes last with the fields given, an edit or a switch changes the first user
// of that name and no other, a removal drops that one; a change that fails leaves the file as it was.

namespace {

constexpr char users_file[] = "/etc/config/radius_users";

struct User {
    std::string name, password, description;
    int vlan, enabled;
    bool long_name;
    bool operator==(const User &) const = default;
};
using Users = std::vector<User>;

Users listed() {
    Users users;
    CHECK(ostra::radius::for_each_user([&](const RADIUS_USER &user, bool long_name) {
        users.push_back({user.name, user.password, user.description, user.vlan, user.enabled, long_name});
    }));
    return users;
}

Users::iterator first_named(Users &users, const std::string &name) {
    return std::ranges::find_if(users,
                                [&](const User &user) { return !user.long_name && user.name == name; });
}

/// Names and passwords that pass the checks, now and then one that does not.
std::string next_word(FuzzedDataProvider &input, size_t shortest, size_t longest) {
    static constexpr const char *known[] = {"alice", "bob", "Alice", "12345678", "secretpw1"};
    if (input.ConsumeBool())
        return known[input.ConsumeIntegralInRange<size_t>(0, std::size(known) - 1)];
    std::string word = next_text(input);
    if (input.ConsumeBool()) {
        std::erase_if(word, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
        while (word.size() < shortest)
            word += 'x';
        word.resize(std::min(word.size(), longest));
    }
    return word;
}

void change(FuzzedDataProvider &input) {
    Users users = listed();
    const std::string before = rig::content(users_file);
    const std::string name = next_word(input, 1, 32);
    const std::string password = next_word(input, 8, 32);
    const std::string description = input.ConsumeBool() ? std::string{} : next_text(input);
    const int vlan = input.ConsumeIntegralInRange(-3, 4100);
    const int enabled = input.ConsumeIntegralInRange(-1, 2);
    const User given{name, password, description, vlan < 0 ? -1 : vlan, enabled ? 1 : 0, false};
    int result = 0;
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        result = Add_One_Radius_User(name.c_str(), password.c_str(), enabled, vlan, description.c_str());
        if (result == 0) {
            CHECK(first_named(users, name) == users.end());
            users.push_back(given);
        }
        break;
    case 1: {
        // An empty password keeps the stored one.
        const bool keep_password = input.ConsumeBool() || password.empty();
        result = Edit_One_Radius_User(name.c_str(), keep_password ? "" : password.c_str(), enabled, vlan,
                                      description.c_str());
        if (result == 0) {
            const auto found = first_named(users, name);
            CHECK(found != users.end());
            *found = {name,          keep_password ? found->password : password,
                      description,   given.vlan,
                      given.enabled, false};
        }
        break;
    }
    case 2:
        result = Enable_One_Radius_User(name.c_str(), enabled);
        if (result == 0) {
            const auto found = first_named(users, name);
            CHECK(found != users.end());
            found->enabled = given.enabled;
            // Any negative VLAN is stored as the -1 that means none.
            found->vlan = std::max(found->vlan, -1);
        }
        break;
    default:
        result = Remove_Radius_User(name.c_str());
        if (result == 0)
            if (const auto found = first_named(users, name); found != users.end())
                users.erase(found);
        break;
    }
    if (result != 0) {
        CHECK(rig::content(users_file) == before);
        return;
    }
    CHECK(listed() == users);
    CHECK((Is_Radius_User(name.c_str()) == 1) == (first_named(users, name) != users.end()));
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    // The library never stores a NUL. A name that holds one matches no name, but a NUL in another field ends
    // that field as the record shows it: a password that begins with one is written back empty by a change
    // of that user, and the line then reads with its fields shifted.
    std::string text = input.ConsumeRandomLengthString(1024);
    std::erase(text, '\0');
    rig::put(users_file, text, 0600);
    for (int step = 0; step < 4 && input.remaining_bytes() > 0; ++step)
        change(input);
}
