#include "apps/render_playlist.h"
#include "fuzz/fuzz.h"

#include <cstring>

// Whatever a playlist file holds, the playlists read from it that can be written read back as they were:
// the same names, rules (tag, operator, value and unit) and, for more than one rule, the same way of
// combining them; and writing what was read back gives the same text again.

namespace {

bool same_rules(const SMART_PLAYLIST &a, const SMART_PLAYLIST &b) {
    if (a.count != b.count || std::strcmp(a.name, b.name) != 0)
        return false;
    if (a.count > 1 && (a.operation == 2) != (b.operation == 2))
        return false;
    for (int i = 0; i < a.count; ++i) {
        const SMART_PLAYLIST_RULE &x = a.rules[i], &y = b.rules[i];
        if (std::strcmp(x.field, y.field) != 0 || x.op != y.op || std::strcmp(x.value, y.value) != 0 ||
            std::strcmp(x.arg, y.arg) != 0)
            return false;
    }
    return true;
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    const std::string text = input.ConsumeRemainingBytesAsString();
    const std::vector<SMART_PLAYLIST> read = ostra::parse_playlists(text);
    CHECK(read.size() <= SMART_PLAYLISTS);
    for (const SMART_PLAYLIST &playlist : read)
        CHECK(playlist.count >= 0 && playlist.count <= SMART_PLAYLIST_RULES);

    const ostra::RenderedPlaylists written = ostra::render_playlists(read);
    // The playlists before the first that cannot be written are in the text.
    const std::vector<SMART_PLAYLIST> again = ostra::parse_playlists(written.text);
    CHECK(again.size() <= read.size());
    CHECK(!written.complete || again.size() == read.size());
    for (size_t i = 0; i < again.size(); ++i) {
        if (!written.complete && i + 1 == again.size())
            break; // the one that could not be written, cut off in its rules
        CHECK(same_rules(read[i], again[i]));
    }
    if (written.complete)
        CHECK(ostra::render_playlists(again).text == written.text);
}
