#pragma once

#include <cstdint>
#include <ostra/storage/iscsi_lun_files.h>
#include <string>
#include <vector>

// The image files of file-based LUNs: "<base>.000" and on, where the meta path is "<base>:<count>".

namespace ostra::iscsi {

inline constexpr char image_folder[] = "/.@iscsi.img";
inline constexpr uint64_t units_per_tib = uint64_t{1} << 20; ///< MiB in one image file

/// Creates the image files that a meta path names from file number `first` on; 0 or the failing file's
/// result, after deleting the files that this call made (never one that was there before). On success
/// `created`, when given, receives the files that this call made.
int create_lun_files(int first, const std::string &meta_path, uint64_t unit_size, uint64_t count,
                     bool no_fill, CFG_LUN_PROGRESS_CALLBACK progress, CFG_LUN_PROGRESS *context,
                     std::vector<std::string> *created = nullptr);
/// Deletes `count` image files of a meta path, or the path itself when it names no set; 0 when all went,
/// else the error number of the last that did not.
int remove_lun_files(const std::string &meta_path, int count);

} // namespace ostra::iscsi
