/*
 * Saves the settings into an enciphered archive, restores them, and feeds the decoder archives it
 * must refuse. A shell script replaces the cipher program, so an archive here is one header line
 * with the key followed by a plain tar.gz, which tests can also put together by hand. Decoding
 * deciphers the upload to a file beside it, unpacks that below /tmp and returns the save number
 * found inside. A full restore then compares model and version with the factory configuration and
 * merges the files into the config folder on the system disk. The remaining tests cover the
 * network keys, the update folder and the log helper.
 */
#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>

namespace {

constexpr char archive[] = "/etc/config/backupdata.bin";
constexpr char download_link[] = "/home/httpd/cgi-bin/download/backupdata.bin";
constexpr char factory[] = "/etc/default_config/Ostra.conf";
constexpr char upload[] = "/tmp/upload.bin";
constexpr char config_folder[] = "/mnt/HDA_ROOT/.config";
constexpr char key[] = "GRLTOZMEBUKDH742";

// A cipher of our own: a header line that names the key, then the clear bytes.
void cipher_stand_ins(int encipher_status = 0) {
    // Enciphering replaces the file that the path resolves to, so a link at that path stays a
    // link. Deciphering writes its output only when the header names the same key; otherwise no
    // clear file appears at all.
    rig::stand_in("/sbin/PC1",
                  {.status = encipher_status,
                   .script =
                       "case $1 in\n"
                       "e) { printf 'CIPHER %s\\n' \"$2\"; cat \"$3\"; } >\"$3.c\" && "
                       "mv \"$3.c\" \"$(readlink -f \"$3\")\" ;;\n"
                       "d) [ \"$(head -n 1 \"$3\")\" = \"CIPHER $2\" ] && tail -n +2 \"$3\" >\"$4\" ;;\n"
                       "esac"});
    rig::stand_ins({"/sbin/PC2", "/sbin/init_nas_cache"});
}

// Writes the identity of the running unit into the factory configuration, which is what the
// identity of an archive is compared with.
void same_unit(const std::string &model = "TS-1", const std::string &version = "5.1") {
    rig::set("System", "Model", model, factory);
    rig::set("System", "Version", version, factory);
}

/// An uploaded archive of an etc folder laid out below /tmp/make, enciphered with `with_key`.
void upload_archive(const std::string &save_number, const std::string &model = "TS-1",
                    const std::string &version = "5.1", const std::string &with_key = key) {
    // Without this, files of an earlier archive would be packed again.
    rig::erase("/tmp/make");
    rig::put("/tmp/make/etc/save_no.conf", save_number + "\n");
    rig::set("System", "Model", model, "/tmp/make/etc/config/Ostra.conf");
    rig::set("System", "Version", version, "/tmp/make/etc/config/Ostra.conf");
    rig::put("/tmp/make/etc/config/passwd", "from the archive\n");
    // This file and the three after it belong to the storage or state of one unit; tests check
    // which of them an unpack drops.
    rig::put("/tmp/make/etc/config/raid.conf", "disks\n");
    rig::put("/tmp/make/etc/config/lvm/lvm.conf", "volumes\n");
    rig::put("/tmp/make/etc/config/zsnapsync/a", "x\n");
    rig::put("/tmp/make/etc/config/volumeStatus.conf", "x\n");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(rig::shell("tar czf /tmp/clear.tgz -C /tmp/make etc && { echo 'CIPHER " + with_key +
                         "'; cat /tmp/clear.tgz; } >" + upload)
                  .status,
              0);
}

void migrations(const std::string &text = "") { rig::put("/etc/default_config/restore_migrate.conf", text); }

} // namespace

TEST(SettingsArchive, SavesEveryEntryEncipheredAndRestoresIt) {
    cipher_stand_ins();
    same_unit();
    // The live configuration travels in the archive, so it needs the same model and version as the
    // factory file, or the restore below would refuse its own archive.
    rig::set("System", "Model", "TS-1");
    rig::set("System", "Version", "5.1");
    rig::set("System Backup Restore", "Restore Overwrite", "7");
    rig::put("/etc/config/.zox_config/login/theme", "dark\n");
    rig::put("/etc/config/passwd", "saved\n");
    // The new archive is written into the very folder that it packs, so an older one lying there
    // must be left out.
    rig::put("/etc/config/backupdata.bin", "an old archive\n");
    ASSERT_EQ(Misc_Save_Profile(), 0);
    EXPECT_EQ(rig::content("/etc/save_no.conf"), "127\n");
    // "CIPHER " is 7 characters, the key 16 and the line end 1, which makes 24.
    EXPECT_EQ(rig::content(archive).substr(0, 24), "CIPHER GRLTOZMEBUKDH742\n");
    EXPECT_EQ(rig::shell("readlink " + std::string{download_link}).output, std::string{archive} + "\n");
    const auto ran = rig::commands();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], std::string{"/sbin/PC1 e "} + key + " " + archive);
    EXPECT_EQ(ran[1], std::string{"/sbin/PC2 "} + archive + " '' ''");

    // The archive lists its own members, the dot entries among them, and not itself.
    ASSERT_EQ(rig::shell("tail -n +2 /etc/config/backupdata.bin >/tmp/saved.tgz").status, 0);
    const auto listing = rig::shell("tar tzf /tmp/saved.tgz").output;
    EXPECT_NE(listing.find("etc/config/.zox_config/login/theme"), std::string::npos);
    EXPECT_NE(listing.find("etc/save_no.conf"), std::string::npos);
    EXPECT_EQ(listing.find("backupdata.bin"), std::string::npos);

    // The live file and the one in the target folder both differ from the saved text now, so
    // "saved" can only come out of the archive.
    rig::put("/etc/config/passwd", "changed\n");
    rig::put(std::string{config_folder} + "/passwd", "the old folder\n");
    migrations("[first]\nmigrate_api = /sbin/migrate_one\n[other]\nname = x\n");
    rig::stand_in("/sbin/migrate_one");
    ASSERT_EQ(rig::shell(std::string{"cp "} + archive + " " + upload).status, 0);
    // Only the section with a migrate_api entry names a program to run; [other] has none and is
    // passed over.
    EXPECT_EQ(Misc_Restore_Profile(upload), SETTINGS_RESTORED);
    EXPECT_EQ(rig::content(std::string{config_folder} + "/passwd"), "saved\n");
    EXPECT_EQ(rig::content(std::string{config_folder} + "/.zox_config/login/theme"), "dark\n");
    EXPECT_EQ(rig::mode_of(config_folder), 0755u);
    // Neither the copy of the old folder nor the unpacked tree may remain after a successful
    // restore.
    EXPECT_FALSE(rig::present("/mnt/HDA_ROOT/.config.backup"));
    EXPECT_FALSE(rig::present("/tmp/etc"));
    const auto after = rig::commands();
    EXPECT_EQ(after.front(), std::string{"/sbin/PC1 d "} + key + " " + upload + " " + upload + ".tgz");
    // The migration program gets the unpacked folder as its argument. Its place among the other
    // commands is left open, while deciphering must come first and the cache last.
    EXPECT_NE(std::find(after.begin(), after.end(), "/sbin/migrate_one /tmp/etc/config"), after.end());
    EXPECT_EQ(after.back(), "/sbin/init_nas_cache");
}

// The archive is packed in the clear and enciphered in place, so when that step fails the file has
// to go, and no download link may point to it. The single recorded command shows that PC2 is not
// run either.
TEST(SettingsArchive, AFailedEncipherLeavesNoClearArchive) {
    cipher_stand_ins(1);
    EXPECT_EQ(Misc_Save_Profile(), -1);
    EXPECT_FALSE(rig::present(archive));
    EXPECT_FALSE(rig::present(download_link));
    EXPECT_EQ(rig::commands().size(), 1u);
    // do_encode_profile returns 0 for a failed cipher and for a null path, the reverse of
    // Misc_Save_Profile, where 0 means success.
    EXPECT_EQ(do_encode_profile("/etc/save_no.conf"), 0);
    EXPECT_EQ(do_encode_profile(nullptr), 0);
}

TEST(SettingsArchive, RefusesWhatIsNotThisUnitsArchive) {
    cipher_stand_ins();
    same_unit();
    rig::put(std::string{config_folder} + "/passwd", "kept\n");
    struct Case {
        const char *model, *version, *with_key;
        int result;
    };
    // The results tell the reasons apart: a wrong key is -EIO, another model -ESRCH, and another
    // version of the same model -EINTR. The second case differs in both model and version, which
    // shows that the model counts first.
    for (const Case &c : {Case{"TS-1", "5.1", "another key", -EIO}, Case{"TS-2", "4.0", key, -ESRCH},
                          Case{"TS-1", "4.0", key, -EINTR}}) {
        upload_archive("127", c.model, c.version, c.with_key);
        EXPECT_EQ(Misc_Restore_Profile(upload), c.result) << c.model << " " << c.version;
    }
    rig::put(upload, "not an archive at all\n");
    EXPECT_EQ(Misc_Restore_Profile(upload), -EIO);
    EXPECT_EQ(Misc_Restore_Profile(nullptr), -EIO);
    // Holds after all five refusals: none of them touched the config folder.
    EXPECT_EQ(rig::content(std::string{config_folder} + "/passwd"), "kept\n");
}

// Any save number but 127 is handed back as the result. For 5 the archive is deciphered and
// unpacked, but nothing is merged: no config folder is created, the unpacked tree is removed, and
// only the cache is refreshed.
TEST(SettingsArchive, APartialSaveNumberMergesNothing) {
    cipher_stand_ins();
    same_unit();
    upload_archive("5");
    rig::commands();
    EXPECT_EQ(Misc_Restore_Profile(upload), 5);
    EXPECT_COMMANDS(std::string{"/sbin/PC1 d "} + key + " " + upload + " " + upload + ".tgz",
                    "/sbin/init_nas_cache");
    EXPECT_FALSE(rig::present(config_folder));
    EXPECT_FALSE(rig::present("/tmp/etc"));
}

TEST(SettingsArchive, UnpackingDropsTheStorageFilesAndNothingOldSurvives) {
    cipher_stand_ins();
    upload_archive("127");
    rig::put(std::string{upload} + ".tgz", "an old clear archive\n");
    // The second argument is the page size. With 4096 the tree lies directly in /tmp/etc, although
    // an old clear archive already occupied the name that the decipher step writes to.
    EXPECT_EQ(do_decode_profile_v2(upload, 4096), 127);
    EXPECT_TRUE(rig::present("/tmp/etc/config/passwd"));
    for (const char *gone : {"raid.conf", "lvm", "zsnapsync", "volumeStatus.conf"})
        EXPECT_FALSE(rig::present(std::string{"/tmp/etc/config/"} + gone)) << gone;

    // Large pages unpack on the system disk, reached through the link /tmp/etc.
    rig::put("/tmp/etc/config/stale.conf", "from a refused archive\n");
    EXPECT_EQ(do_decode_profile_v2(upload, 65536), 127);
    EXPECT_EQ(rig::shell("readlink /tmp/etc").output, "/mnt/HDA_ROOT/.restore_tmp/etc\n");
    EXPECT_EQ(rig::content("/mnt/HDA_ROOT/.restore_tmp/etc/config/passwd"), "from the archive\n");
    // The stale file was put into the /tmp/etc of the first unpack, so its absence shows that the
    // old tree was removed before the link took its place.
    EXPECT_FALSE(rig::present("/tmp/etc/config/stale.conf"));
    EXPECT_FALSE(rig::present("/tmp/etc/config/raid.conf"));

    // A decipher that fails must not let the earlier clear archive through.
    rig::put(upload, "CIPHER another key\n");
    EXPECT_EQ(do_decode_profile(upload), PROFILE_UNPACK_FAILED);
    // Still the link from the large-page unpack; it must go so that the next lines create a real
    // folder.
    rig::erase("/tmp/etc");
    // A save number that an earlier unpack left is not this archive's.
    rig::put("/tmp/etc/save_no.conf", "127\n");
    upload_archive("127");
    // upload_archive always packs a save number, so the file is deleted from its folder and the
    // archive is packed once more by hand.
    rig::erase("/tmp/make/etc/save_no.conf");
    ASSERT_EQ(rig::shell(std::string{"tar czf /tmp/clear.tgz -C /tmp/make etc && { echo 'CIPHER "} + key +
                         "'; cat /tmp/clear.tgz; } >" + upload)
                  .status,
              0);
    EXPECT_EQ(do_decode_profile(upload), -1);
    // Unlike the two do_decode_profile_v2 calls above, this unpack leaves raid.conf in place.
    // volumeStatus.conf is dropped both times.
    EXPECT_TRUE(rig::present("/tmp/etc/config/raid.conf"));
    EXPECT_FALSE(rig::present("/tmp/etc/config/volumeStatus.conf"));
}

TEST(SettingsArchive, ReadsTheUnpackedIdentity) {
    char text[128];
    EXPECT_EQ(get_tmp_model_name(text, sizeof text), -EINTR);
    // Without an unpacked configuration these three report an error and still fill the buffer with
    // a default, so the text can be used whatever the result. The model has no such default.
    EXPECT_LT(get_tmp_system_version(text, sizeof text), 0);
    EXPECT_STREQ(text, "1.0");
    EXPECT_LT(get_tmp_build_number(text, sizeof text), 0);
    EXPECT_STREQ(text, "0000");
    EXPECT_LT(get_tmp_system_number(text, sizeof text), 0);
    EXPECT_STREQ(text, "0101");
    EXPECT_EQ(compare_firmware(), 0);

    rig::set("System", "Model", "TS-1", "/tmp/etc/config/Ostra.conf");
    rig::set("System", "Version", "5.1", "/tmp/etc/config/Ostra.conf");
    rig::set("System", "Number", "0202", "/tmp/etc/config/Ostra.conf");
    EXPECT_EQ(get_tmp_model_name(text, sizeof text), 0);
    EXPECT_STREQ(text, "TS-1");
    EXPECT_EQ(get_tmp_system_number(text, sizeof text), 0);
    EXPECT_STREQ(text, "0202");
    // The unit has no model of its own until same_unit() runs, so the same unpacked files give 0
    // here and 1 below.
    EXPECT_EQ(is_sr_model(), 0);
    same_unit();
    EXPECT_EQ(is_sr_model(), 1);
    EXPECT_EQ(compare_firmware(), 1);
    // A null buffer is refused even with a size above zero.
    EXPECT_EQ(get_tmp_model_name(nullptr, 5), -EINVAL);
}

TEST(SettingsArchive, CopiesTheNetworkKeysThatTheArchiveHas) {
    constexpr char unpacked[] = "/tmp/etc/config/Ostra.conf";
    rig::set("Network", "DNS", "10.0.0.53", unpacked);
    rig::set("NAT", "Virtual DMZ", "1", unpacked);
    rig::set("eth0", "IP Address", "10.0.0.5", unpacked);
    rig::set("eth2", "IP Address", "10.0.2.5", unpacked);
    // Longer than the copy allows: of these 300 characters 254 arrive.
    rig::set("eth1", "Gateway", std::string(300, '9'), unpacked);
    rig::set("Network", "Wan DHCP", "TRUE");
    EXPECT_EQ(Restore_Network_Setting(), 0);
    EXPECT_EQ(rig::setting("Network", "DNS"), "10.0.0.53");
    // The archive has no such key, so the unit keeps its own value instead of losing it.
    EXPECT_EQ(rig::setting("Network", "Wan DHCP"), "TRUE");
    EXPECT_EQ(rig::setting("NAT", "Virtual DMZ"), "1");
    EXPECT_EQ(rig::setting("eth0", "IP Address"), "10.0.0.5");
    EXPECT_EQ(rig::setting("eth1", "Gateway"), std::string(254, '9'));
    // Without an "Interface Number" only eth0 and eth1 are copied. With 3 in the unit's own
    // settings the second call goes on to eth2.
    EXPECT_EQ(rig::setting("eth2", "IP Address"), rig::missing);

    rig::set("Network", "Interface Number", "3");
    EXPECT_EQ(Restore_Network_Setting(), 0);
    EXPECT_EQ(rig::setting("eth2", "IP Address"), "10.0.2.5");
    EXPECT_EQ(Restore_Network_EthX_Setting(nullptr), -EINVAL);
}

TEST(SettingsArchive, PreparesAndClearsTheUpdateFolder) {
    rig::stand_ins({"/sbin/mke2fs", "/bin/mount", "/bin/umount"});
    // Without a ready disk the folder is a freshly formatted RAM disk, and clearing it means
    // unmounting it.
    EXPECT_STREQ(create_sr_working_directory(), "/mnt/update");
    EXPECT_COMMANDS("/sbin/mke2fs -m0 /dev/ram1", "/bin/mount /dev/ram1 /mnt/update");
    EXPECT_EQ(clear_update_tmp_data(), 0);
    EXPECT_COMMANDS("/bin/umount /mnt/update");

    rig::fact("Storage", "HD Ready", "TRUE");
    // Leaves a real folder with a file in it at the place where the link has to go.
    rig::put("/mnt/update/left", "x");
    EXPECT_STREQ(create_sr_working_directory(), "/mnt/update");
    EXPECT_EQ(rig::shell("readlink /mnt/update").output, "/mnt/HDA_ROOT/update\n");
    rig::put("/mnt/HDA_ROOT/update/image", "x");
    // With a disk, clearing deletes the folder behind the link and runs no mount or unmount
    // command.
    EXPECT_EQ(clear_update_tmp_data(), 0);
    EXPECT_FALSE(rig::present("/mnt/HDA_ROOT/update"));
    EXPECT_COMMANDS();
}

TEST(SettingsArchive, DbgAppends) {
    // Formats like printf, appends to the file and adds no line end of its own.
    EXPECT_EQ(dbg("/tmp/r.log", "a %d %s\n", 1, "b"), 0);
    EXPECT_EQ(dbg("/tmp/r.log", "%s", "c\n"), 0);
    EXPECT_EQ(rig::content("/tmp/r.log"), "a 1 b\nc\n");
    EXPECT_EQ(dbg("/no/such/folder/r.log", "x"), -1);
    EXPECT_EQ(dbg(nullptr, "x"), -1);
}

TEST(SettingsArchive, LeavesNoClearArchiveBesideTheUpload) {
    cipher_stand_ins();
    upload_archive("127");
    EXPECT_EQ(do_decode_profile(upload), 127);
    // The deciphered copy holds all the settings in the clear, so it may not outlive the call,
    // whether or not the unpacking worked.
    EXPECT_FALSE(rig::present(std::string{upload} + ".tgz"));
    EXPECT_EQ(do_decode_profile("/tmp/none.bin"), 1000);
    EXPECT_FALSE(rig::present("/tmp/none.bin.tgz"));
}

TEST(SettingsArchive, RefusesAnArchiveWithALinkOutOfItsFolder) {
    cipher_stand_ins();
    rig::put("/share/Public/secret", "not for the archive\n");
    rig::erase("/tmp/make");
    rig::put("/tmp/make/etc/save_no.conf", "127\n");
    rig::put_link("/tmp/make/etc/config/Ostra.conf", "/share/Public/secret");
    ASSERT_EQ(rig::shell(std::string{"tar czf /tmp/clear.tgz -C /tmp/make etc && { echo 'CIPHER "} + key +
                         "'; cat /tmp/clear.tgz; } >" + upload)
                  .status,
              0);
    // Were the link unpacked, every later read of the configuration would go to the file in the
    // share. The whole archive is refused instead of dropping the one entry.
    EXPECT_EQ(do_decode_profile(upload), 1000);
    EXPECT_FALSE(rig::present("/tmp/etc/config/Ostra.conf"));
    EXPECT_EQ(Misc_Restore_Profile(upload), -5);
    EXPECT_EQ(rig::content("/share/Public/secret"), "not for the archive\n");
}

TEST(SettingsArchive, RefusesAnArchiveOfMoreThanFilesAndFoldersInside) {
    cipher_stand_ins();
    struct Case {
        const char *what;
        const char *prepare; ///< shell commands run in /tmp/make before it is packed
        const char *options; ///< of the packing tar
    };
    // tar's --transform rewrites member names while packing, which gives names that tar would not
    // store by itself. The last of these names, etc/../etc/x, would even land inside the folder;
    // its ".." alone is enough to refuse it.
    const Case cases[] = {
        {"a hard link", "ln etc/config/Ostra.conf etc/config/copy", ""},
        {"an absolute name", "", "--transform 's,^etc/save_no.conf$,/tmp/save_no.conf,'"},
        {"a name that climbs out", "", "--transform 's,^etc/save_no.conf$,etc/../../save_no.conf,'"},
        {"a name that climbs out and back", "", "--transform 's,^etc/config/Ostra.conf$,etc/../etc/x,'"},
        // A pipe where the restore reads a file would leave it waiting for ever.
        {"a pipe", "rm etc/save_no.conf && mkfifo etc/save_no.conf", ""},
        // Nothing lands beside the folders of an archive, such as a job in the crontab spool, which would
        // run before the archive is even checked.
        {"a crontab", "", "--transform 's,^etc/save_no.conf$,cron/crontabs/admin,'"},
        {"a file of etc outside its config folder", "echo x >etc/passwd", ""},
        {"a file named like the config folder", "echo x >etc/configuration", ""},
    };
    for (const Case &c : cases) {
        // Clears every place where an entry of an earlier case could have landed, so that the
        // checks below speak for this case only.
        rig::erase("/tmp/make");
        rig::erase("/tmp/etc");
        rig::erase("/tmp/save_no.conf");
        rig::erase("/tmp/cron");
        rig::put("/tmp/make/etc/save_no.conf", "127\n");
        rig::put("/tmp/make/etc/config/Ostra.conf", "[System]\n");
        // The braces need at least one command, so an empty `prepare` becomes ":", which does
        // nothing.
        ASSERT_EQ(rig::shell(std::string{"cd /tmp/make && { "} + (*c.prepare ? c.prepare : ":") +
                             "; } && tar czf /tmp/clear.tgz " + c.options + " etc && { echo 'CIPHER " + key +
                             "'; cat /tmp/clear.tgz; } >" + upload)
                      .status,
                  0)
            << c.what;
        EXPECT_EQ(do_decode_profile(upload), 1000) << c.what;
        // Not even the valid entries of a refused archive are left behind.
        EXPECT_FALSE(rig::present("/tmp/etc")) << c.what;
        EXPECT_FALSE(rig::present("/tmp/save_no.conf")) << c.what;
        // Unpacked in /tmp, etc/../../save_no.conf resolves to /save_no.conf.
        EXPECT_FALSE(rig::present("/save_no.conf")) << c.what;
        EXPECT_FALSE(rig::present("/tmp/cron")) << c.what;
    }
}

TEST(SettingsArchive, UnpacksWhatBothKindsOfArchiveHold) {
    cipher_stand_ins();
    // With or without a leading "./".
    rig::put("/tmp/make/etc/save_no.conf", "127\n");
    rig::put("/tmp/make/etc/config/Ostra.conf", "[System]\n");
    // Besides etc, backupusers is a top folder that an archive may hold, and it is unpacked next
    // to /tmp/etc.
    rig::put("/tmp/make/backupusers/shadow", "ann:x:::::::\n");
    ASSERT_EQ(rig::shell(
                  std::string{"cd /tmp/make && tar czf /tmp/clear.tgz ./etc backupusers && { echo 'CIPHER "} +
                  key + "'; cat /tmp/clear.tgz; } >" + upload)
                  .status,
              0);
    EXPECT_EQ(do_decode_profile(upload), 127);
    EXPECT_TRUE(rig::present("/tmp/etc/config/Ostra.conf"));
    EXPECT_TRUE(rig::present("/tmp/backupusers/shadow"));
}
