#pragma once

#include "platform/ini_document.h"
#include "support/result.h"
#include "support/zstring.h"

#include <memory>
#include <span>

namespace ostra::platform {

using SharedDocument = std::shared_ptr<const IniDocument>;

enum class Locking { wait_for_writer, none };

/// The file as it is now. An unchanged file costs one stat.
Result<SharedDocument> load_ini(ZString path, Locking locking = Locking::wait_for_writer);

/// The value of a key, with sections matched in any case.
std::optional<std::string> find_in_ini(ZString path, std::string_view section, std::string_view key);

/// Makes the edits in one step under the file's lock.
/// EINVAL when one is not sound; ENXIO when all are removals that find nothing.
Status edit_ini(ZString path, std::span<const IniEdit> edits);
inline Status edit_ini(ZString path, const IniEdit &edit) { return edit_ini(path, {&edit, 1}); }

/// 1 or 0 for the words that mean on and off, else `fallback`.
int boolean_of(std::string_view value, int fallback);

} // namespace ostra::platform
