#pragma once

#include <ostra/apps/playlist.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostra {

/// The text of the playlists in the server's grammar, up to the first that cannot be written.
struct RenderedPlaylists {
    std::string text;
    bool complete = true;
};
RenderedPlaylists render_playlists(std::span<const SMART_PLAYLIST> playlists);

/// Parses one rule line, after its two blanks.
void parse_rule(std::string_view line, SMART_PLAYLIST_RULE &rule);

/// The playlists of a file's text, at most 100 of 10 rules each.
std::vector<SMART_PLAYLIST> parse_playlists(std::string_view text);

} // namespace ostra
