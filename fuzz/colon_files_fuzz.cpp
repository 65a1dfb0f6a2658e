/*
 * Puts a made-up text into one of three record files, then makes up to four changes to it through
 * the library and predicts each one on a plain vector. Each change function reads the records
 * first, draws a change, applies it to the vector if the library reports success, and reads the
 * file again to compare. The files on disk are the only state carried from one change to the next.
 * The text has to be stored before the first change, as the model starts from what the library
 * reads back.
 */
#include "fuzz/fuzz.h"
#include "support/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ostra/accounts/password_reset.h>
#include <ostra/accounts/user_email.h>
#include <ostra/netservices/cloud_users.h>
#include <vector>

// Whatever the files of one record a line hold (the users' mail addresses, the cloud users, the password
// reset requests), each change that succeeds does exactly what it says to the records as they read back: an
// added record comes last, an edit changes the first record of its name and no other, a removal drops that
// one, and a sweep drops the expired requests only. A change that fails leaves the file as it was.

namespace {

constexpr char email_file[] = "/etc/config/user_email.conf";
constexpr char cloud_file[] = "/etc/config/zddns_users.conf";
constexpr char reset_file[] = "/etc/config/.reset_pwd.conf";

/// Names that the changes meet again and again, among fuzzed ones.
constexpr const char *names[] = {"alice", "bob", "Alice", "a b", "x@y.z", "k1"};

/// A stored file's text: a few well-formed lines among fuzzed ones.
std::string next_file(FuzzedDataProvider &input, const char *form) {
    std::string text;
    // A fuzzed piece gets no line end of its own, so it can run into the next one: "ab" before
    // "alice:bob" gives the record "abalice:bob".
    for (int n = input.ConsumeIntegralInRange(0, 4); n > 0; --n) {
        if (input.ConsumeBool())
            text += input.ConsumeRandomLengthString(64);
        else
            text += next_name(input, names) + form + next_name(input, names) + "\n";
    }
    return text;
}

// Takes ownership of the array: copies its entries and then frees it, so an entry must not point
// into the array. A null array gives an empty vector whatever the count.
template <typename Entry, typename Free>
std::vector<Entry> held(Entry *array, int count, Free free_array) {
    std::vector<Entry> entries(array, array + (array ? count : 0));
    free_array(array);
    return entries;
}

// The mail addresses: "user:address".

using Email = std::pair<std::string, std::string>;

std::vector<Email> emails() {
    int count = 0, err = 0;
    std::vector<Email> found;
    for (const USER_EMAIL_INFO &entry : held(Get_User_Email_List(&count, &err), count, free))
        found.emplace_back(entry.User, entry.Email);
    CHECK(err == 0);
    return found;
}

void change_emails(FuzzedDataProvider &input) {
    std::vector<Email> entries = emails();
    const std::string before = rig::content(email_file);
    const std::string user = next_name(input, names), given = next_name(input, names);
    // Line ends after an address are dropped.
    const std::string address{ostra::trim_right(given, "\r\n")};
    // The record that an edit or removal has to hit. With "alice:x" and "alice:y" stored, only the
    // first may change; "Alice" is another name.
    const auto first = std::ranges::find_if(entries, [&](const Email &entry) { return entry.first == user; });
    int result = 0;
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        // The check goes one way: an add that succeeds proves that the name was absent, but a
        // refused one is not held against the library. The edit below is treated alike, while a
        // removal must succeed exactly when the record exists.
        result = Add_One_User_Email(user.c_str(), given.c_str());
        if (result == 0) {
            CHECK(first == entries.end());
            entries.emplace_back(user, address);
        }
        break;
    case 1:
        result = Edit_One_User_Email(user.c_str(), given.c_str());
        if (result == 0) {
            CHECK(first != entries.end());
            first->second = address;
        }
        break;
    default:
        result = Remove_User_Email(user.c_str());
        CHECK((result == 0) == (first != entries.end()));
        if (result == 0)
            entries.erase(first);
        break;
    }
    if (result != 0)
        CHECK(rig::content(email_file) == before);
    CHECK(emails() == entries);
}

// The cloud users: "name:web:vpn".

struct Cloud {
    std::string name;
    int web, vpn;
    bool operator==(const Cloud &) const = default;
};

std::vector<Cloud> cloud_users() {
    int count = 0, error = 0;
    std::vector<Cloud> found;
    for (const ZAVODDNS_USER &user : held(Get_Zavoddns_User_List(&count, &error), count, free))
        found.push_back({user.Name, user.Web, user.Vpn});
    CHECK(error == 0);
    return found;
}

void change_cloud_users(FuzzedDataProvider &input) {
    std::vector<Cloud> users = cloud_users();
    const std::string before = rig::content(cloud_file);
    const std::string name = next_name(input, names);
    // Goes past 0 and 1 on both sides, as any nonzero value must read back as 1: the model turns
    // both -1 and 2 into 1.
    const int web = input.ConsumeIntegralInRange(-1, 2), vpn = input.ConsumeIntegralInRange(-1, 2);
    const auto first = std::ranges::find_if(users, [&](const Cloud &user) { return user.name == name; });
    int result = 0;
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        result = Add_One_Zavoddns_User(name.c_str(), web, vpn);
        if (result == 0) {
            CHECK(first == users.end());
            users.push_back({name, web != 0, vpn != 0});
        }
        break;
    case 1:
        // Unlike the edit of a mail address, this one must succeed whenever the name exists,
        // whatever the flags.
        result = Edit_One_Zavoddns_User(name.c_str(), web, vpn);
        CHECK((result == 0) == (first != users.end()));
        if (result == 0)
            *first = {name, web != 0, vpn != 0};
        break;
    default:
        result = Remove_Zavoddns_User(name.c_str());
        CHECK((result == 0) == (first != users.end()));
        if (result == 0)
            users.erase(first);
        break;
    }
    if (result != 0)
        CHECK(rig::content(cloud_file) == before);
    CHECK(cloud_users() == users);
    // Asked after the change, against the changed list: with two records of one name, removing the
    // first still leaves a user of that name.
    CHECK(Is_Zavoddns_User(name.c_str()) == (std::ranges::find(users, name, &Cloud::name) != users.end()));
}

// The password reset requests: "user:key:expiry".

struct Request {
    std::string user, key;
    uint64_t expiry;
    bool operator==(const Request &) const = default;
};

std::vector<Request> requests() {
    int count = 0, err = 0;
    std::vector<Request> found;
    for (const RESET_PWD_INFO &request : held(Get_Reset_Pwd_List(&count, &err), count, free))
        found.push_back({request.User, request.Key, request.Expiry});
    CHECK(err == 0);
    return found;
}

// Nothing here adds a request, so the records are those that fuzz stored, less the ones removed.
void change_requests(FuzzedDataProvider &input) {
    std::vector<Request> stored = requests();
    const std::string before = rig::content(reset_file);
    const std::string key = next_name(input, names);
    const auto now = static_cast<uint64_t>(time(nullptr));
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: {
        const int result = Remove_Reset_Pwd_By_Key(key.c_str());
        const auto first = std::ranges::find(stored, key, &Request::key);
        CHECK((result == 0) == (first != stored.end()));
        if (result == 0)
            stored.erase(first);
        else
            CHECK(rig::content(reset_file) == before);
        break;
    }
    case 1:
        CHECK(Clean_Reset_Pwd_Over_Endtime() == 0);
        // A request that ends in this very second stays: with now at 1000, an expiry of 999 goes
        // and 1000 is kept.
        std::erase_if(stored, [&](const Request &request) { return request.expiry < now; });
        break;
    default: {
        const auto matching = std::ranges::find(stored, key, &Request::key);
        // A random 64-bit number would hardly ever equal a stored expiry, so the stored one is
        // offered about half the time to reach the accepting case.
        const uint64_t expiry = matching != stored.end() && input.ConsumeBool()
                                    ? matching->expiry
                                    : input.ConsumeIntegral<uint64_t>();
        // Looks at all records, not only the first with the key: with k1 stored for 2000 and 3000,
        // the pair k1 and 3000 is valid if it has not expired.
        const bool valid = std::ranges::any_of(
            stored, [&](const Request &request) { return request.key == key && request.expiry == expiry; });
        CHECK(Is_Valid_Key_Change_PWD_User(nullptr, key.c_str(), expiry) == (valid && expiry >= now));
        CHECK(rig::content(reset_file) == before);
        break;
    }
    }
    CHECK(requests() == stored);
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        rig::put(email_file, next_file(input, ":"));
        for (int step = 0; step < 4 && input.remaining_bytes() > 0; ++step)
            change_emails(input);
        break;
    case 1: {
        // A name is compared whole, so a stored one holding a NUL is not the one that the record shows.
        std::string text = next_file(input, input.ConsumeBool() ? ":1:" : ":0:1:");
        std::erase(text, '\0');
        rig::put(cloud_file, text);
        for (int step = 0; step < 4 && input.remaining_bytes() > 0; ++step)
            change_cloud_users(input);
        break;
    }
    default: {
        std::string text;
        const auto now = static_cast<uint64_t>(time(nullptr));
        // Expiries lie up to 100000 seconds before or after now. A negative offset wraps when it
        // becomes unsigned, and the sum wraps back: -1000 * 100 gives now - 100000.
        for (int n = input.ConsumeIntegralInRange(0, 4); n > 0; --n)
            text += input.ConsumeBool()
                        ? input.ConsumeRandomLengthString(64)
                        : next_name(input, names) + ":" + next_name(input, names) + ":" +
                              std::to_string(now + input.ConsumeIntegralInRange(-1000, 1000) * 100) + "\n";
        rig::put(reset_file, text, 0600);
        for (int step = 0; step < 4 && input.remaining_bytes() > 0; ++step)
            change_requests(input);
        break;
    }
    }
}
