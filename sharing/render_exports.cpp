#include "sharing/render_exports.h"

#include <fmt/core.h>
#include <utility>

namespace ostra {

namespace {

std::string subtree_word(const NFS_EXPORT_ROW &row) {
    return row.subtree[0] ? row.subtree : "no_subtree_check";
}

std::string squash_part(const NFS_EXPORT_ROW &row, const std::string &fsid, bool v4_line) {
    const std::string_view squash = row.squash;
    if (squash == "no_all_squash")
        return fmt::format(",fsid={}) ", fsid);
    if (squash == "no_root_squash")
        return v4_line ? fmt::format(",no_root_squash,fsid={}) ", fsid)
                       : fmt::format(",{},fsid={}) ", squash, fsid);
    return fmt::format(",{},anonuid={},anongid={},fsid={}) ", squash, row.anonuid, row.anongid, fsid);
}

std::string share_entry(const NFS_EXPORT_ROW &row, const ExportOptions &options, bool nohide) {
    return fmt::format("{}(sec={},{},{},{},{},{}{}", row.host, row.sec, row.permission, options.sync,
                       options.wdelay, options.secure, nohide ? "nohide," : "", subtree_word(row)) +
           squash_part(row, options.fsid, false);
}

std::string v4_entry(const NFS_EXPORT_ROW &row, const ExportOptions &options, bool kerberos) {
    return fmt::format("{}(sec={},{},{},{},{},nohide,{}", row.host, kerberos ? row.sec : "sys",
                       row.permission, options.sync, options.wdelay, options.secure, subtree_word(row)) +
           squash_part(row, options.fsid, true);
}

} // namespace

std::string quoted_export_path(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\')
            quoted += fmt::format("\\{:03o}", static_cast<unsigned char>(c));
        else
            quoted += c;
    }
    return quoted += '"';
}

std::string render_export_folders(const std::vector<ExportFolder> &folders,
                                  const std::vector<NFS_EXPORT_ROW> &rows, bool kerberos, bool pass4) {
    std::string text;
    for (const ExportFolder &folder : folders) {
        text += '\n';
        if (pass4 && !folder.v4_name)
            continue;
        text +=
            quoted_export_path(pass4 ? fmt::format("{}/{}", nfs4_root, *folder.v4_name) : folder.path) + ' ';
        // These entries take "nohide" from the Kerberos switch, not from the pass.
        for (const NFS_EXPORT_ROW &row : rows)
            text += share_entry(row, folder.options, kerberos);
    }
    return text;
}

std::string render_exports(const ExportsInput &input) {
    std::string text;
    bool pseudo_root_pending = input.pass4;
    for (const ExportShare &share : input.shares) {
        text += quoted_export_path(share.path) + ' ';
        for (const NFS_EXPORT_ROW &row : share.rows)
            text += share_entry(row, share.options, false);
        text += render_export_folders(share.folders, share.rows, input.kerberos, false) + '\n';
        if (!input.pass4)
            continue;
        if (std::exchange(pseudo_root_pending, false))
            text += fmt::format("\"{}\" *({}no_subtree_check,no_root_squash,insecure,fsid=0)\n", nfs4_root,
                                input.kerberos ? "sec=sys:krb5:krb5i:krb5p," : "");
        text += quoted_export_path(fmt::format("{}/{}", nfs4_root, share.name)) + ' ';
        for (const NFS_EXPORT_ROW &row : share.rows)
            text += v4_entry(row, share.v4_options, input.kerberos);
        text += render_export_folders(share.folders, share.rows, input.kerberos, true) + '\n';
    }
    return text;
}

} // namespace ostra
