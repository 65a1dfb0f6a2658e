#include <ostra/apps.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

/// What the decoder prints, on its standard error, for a short MP4 whose video is turned.
constexpr char mp4_answer[] = R"(ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers
Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/share/Video/a b.mp4':
  Metadata:
    major_brand     : isom
    encoder         : Lavf59.27.100
  Duration: 01:02:03.50, start: 0.000000, bitrate: 1563 kb/s
  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(progressive), 320x240 [SAR 1:1 DAR 4:3], 1430 kb/s, 25 fps, 25 tbr, 12800 tbn (default)
    Metadata:
      handler_name    : VideoHandler
      vendor_id       : [0][0][0][0]
    Side data:
      displaymatrix: rotation of -90.00 degrees
      rotate          : 90
  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono, fltp, 128 kb/s (default)
At least one output file must be specified
)";

constexpr char mkv_answer[] = R"(Input #0, matroska,webm, from 'clip.mkv':
  Duration: 00:00:05.04, start: 0.000000, bitrate: 45 kb/s
  Stream #0:0: Video: mjpeg, none
  Stream #0:1: Video: vp9 (Profile 0), yuv420p(tv, progressive), 640x360, SAR 1:1 DAR 16:9, 25 fps, 25 tbr, 1k tbn (default)
  Stream #0:2: Audio: opus, 48000 Hz, stereo, fltp (default)
  Stream #0:3: Audio: vorbis, 48000 Hz, stereo, fltp
)";

void age(const std::string &path, time_t seconds) {
    const time_t when = std::time(nullptr) - seconds;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string taken(char *item) {
    std::string text = item ? item : "<null>";
    std::free(item);
    return text;
}

} // namespace

TEST(MediaAnalysis, ProgressFiles) {
    using Query = int (*)(char **);
    const std::pair<Query, const char *> queries[] = {
        {Is_Photo_Face_Recognizing, "/tmp/photo_facedone.tmp"},
        {Is_Photo_Img_Classify, "/tmp/photo_imgclassifydone.tmp"},
        {Is_Photo_Img_Quality, "/tmp/photo_imgqualitydone.tmp"},
        {Is_Photo_Img_Similar, "/tmp/photo_imgsimilardone.tmp"},
        {Is_ML_Server_Indexing, "/tmp/mymediadbserver_index.tmp"},
    };
    for (const auto &[query, file] : queries) {
        char *item = nullptr;
        EXPECT_EQ(query(&item), 0) << file;
        rig::put(file, "/share/Photos/a.jpg\nsecond line\n");
        EXPECT_EQ(query(&item), 1) << file;
        EXPECT_EQ(taken(item), "/share/Photos/a.jpg");
        EXPECT_EQ(query(nullptr), 0);
        rig::put(file, "");
        EXPECT_EQ(query(&item), 1);
        EXPECT_EQ(taken(item), "");
        // Anyone may put something else there: a link is not followed, nor is a FIFO waited on.
        rig::put("/etc/victim", "secret\n");
        rig::put_link(file, "/etc/victim");
        EXPECT_EQ(query(&item), 0) << file;
        rig::erase(file);
        ASSERT_EQ(::mkfifo(file, 0666), 0);
        EXPECT_EQ(query(&item), 0) << file;
        rig::erase(file);
    }
}

TEST(MediaAnalysis, ThumbnailProgressOutlivesTheWorkersFileForTenSeconds) {
    const std::string file = "/tmp/video_thumbnail.tmp", backup = "/tmp/backup_video_thumbnail.tmp";
    char *item = nullptr;
    EXPECT_EQ(Is_Thumbnail_Generating(&item), 0);
    rig::put(file, "/share/Video/a.mp4\n");
    EXPECT_EQ(Is_Thumbnail_Generating(&item), 1);
    EXPECT_EQ(taken(item), "/share/Video/a.mp4");
    EXPECT_EQ(rig::content(backup), "/share/Video/a.mp4\n");

    rig::erase(file);
    age(backup, 9);
    EXPECT_EQ(Is_Thumbnail_Generating(&item), 1);
    EXPECT_EQ(taken(item), "/share/Video/a.mp4");
    age(backup, -9); // a clock set back counts the same
    EXPECT_EQ(Is_Thumbnail_Generating_By_File(&item, file.c_str(), backup.c_str()), 1);
    EXPECT_EQ(taken(item), "/share/Video/a.mp4");
    age(backup, 11);
    EXPECT_EQ(Is_Thumbnail_Generating(&item), 0);
    EXPECT_FALSE(rig::present(backup));

    // A worker's file that cannot be read takes the copy with it.
    rig::put(file, "/share/Video/b.mp4\n");
    EXPECT_EQ(Is_Thumbnail_Generating(&item), 1);
    std::free(item);
    rig::erase(file);
    rig::put_folder(file);
    EXPECT_EQ(Is_Thumbnail_Generating_By_File(&item, file.c_str(), backup.c_str()), 0);
    EXPECT_FALSE(rig::present(backup));

    // Photos are asked first.
    rig::put("/tmp/music_thumbnail.tmp", "song.mp3");
    rig::put("/tmp/photo_thumbnail.tmp", "photo.jpg");
    EXPECT_EQ(Is_Thumbnail_Generating(&item), 1);
    EXPECT_EQ(taken(item), "photo.jpg");
    EXPECT_EQ(Is_Thumbnail_Generating(nullptr), 0);
}

TEST(MediaAnalysis, ThumbnailFilesInTmpAreNeitherReadNorWrittenThroughALink) {
    const std::string file = "/tmp/photo_thumbnail.tmp", backup = "/tmp/backup_photo_thumbnail.tmp";
    rig::put("/etc/victim", "kept\n");
    rig::put_link(backup, "/etc/victim");
    rig::put(file, "photo.jpg\n");
    char *item = nullptr;
    EXPECT_EQ(Is_Thumbnail_Generating(&item), 1);
    EXPECT_EQ(taken(item), "photo.jpg");
    EXPECT_EQ(rig::content("/etc/victim"), "kept\n");
    EXPECT_EQ(rig::content(backup), "photo.jpg\n");
    EXPECT_NE(rig::inode_of(backup), rig::inode_of("/etc/victim"));

    // Nor is a freshly changed file behind such a link shown as the copy.
    rig::erase(file);
    rig::put("/etc/victim", "secret\n");
    rig::put_link(backup, "/etc/victim");
    EXPECT_EQ(Is_Thumbnail_Generating_By_File(&item, file.c_str(), backup.c_str()), 0);
    EXPECT_EQ(rig::content("/etc/victim"), "secret\n");

    // A link in place of the worker's file shows nothing of what it leads to, here or in the copy.
    rig::put_link(file, "/etc/victim");
    rig::put(backup, "photo.jpg\n");
    EXPECT_EQ(Is_Thumbnail_Generating_By_File(&item, file.c_str(), backup.c_str()), 0);
    EXPECT_FALSE(rig::present(backup));
}

TEST(MediaAnalysis, FaceRecognitionSwitch) {
    rig::stand_in("/usr/local/medialibrary/bin/mymediadbcmd", {.script = R"(echo "$ANSWER")"});
    ::setenv("ANSWER", "1", 1);
    EXPECT_EQ(Is_Photo_Face_Recognition_Enable(), 1);
    ::setenv("ANSWER", "0", 1);
    EXPECT_EQ(Is_Photo_Face_Recognition_Enable(), 0);
    EXPECT_COMMANDS("/usr/local/medialibrary/bin/mymediadbcmd getSysVar EnableFace",
                    "/usr/local/medialibrary/bin/mymediadbcmd getSysVar EnableFace");
    rig::erase("/usr/local/medialibrary/bin/mymediadbcmd");
    EXPECT_EQ(Is_Photo_Face_Recognition_Enable(), 0);
}

TEST(MediaAnalysis, FileProperties) {
    rig::erase("/usr/bin/ffmpeg");
    AV_INFO info;
    EXPECT_EQ(Get_One_AV_Info("/share/Video/a b.mp4", &info), -1);
    EXPECT_EQ(Get_One_AV_Info(nullptr, &info), -1);

    rig::put("/tmp/mp4.txt", mp4_answer);
    rig::put("/tmp/mkv.txt", mkv_answer);
    rig::stand_in("/usr/bin/ffmpeg",
                  {.script = R"(case "$2" in *.mp4) cat /tmp/mp4.txt >&2 ;; *) cat /tmp/mkv.txt >&2 ;; esac
        exit 1)"});
    ASSERT_EQ(Get_One_AV_Info("/share/Video/a b.mp4", &info), 0);
    EXPECT_STREQ(info.name, "a b.mp4");
    EXPECT_EQ(info.duration, 3723);
    EXPECT_EQ(info.bitrate, 1563u);
    EXPECT_STREQ(info.video_codec, "h264");
    EXPECT_EQ(info.width, 320); // not the codec tag's 0x31637661
    EXPECT_EQ(info.height, 240);
    EXPECT_STREQ(info.audio_codec, "aac");
    EXPECT_EQ(info.rotate, 90);
    EXPECT_COMMANDS("/usr/bin/ffmpeg -i '/share/Video/a b.mp4'");

    // A video stream without a size leaves room for the next one.
    ASSERT_EQ(Get_One_AV_Info("clip.mkv", &info), 0);
    EXPECT_STREQ(info.name, "clip.mkv");
    EXPECT_EQ(info.duration, 5);
    EXPECT_EQ(info.bitrate, 45u);
    EXPECT_STREQ(info.video_codec, "vp9");
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
    EXPECT_STREQ(info.audio_codec, "opus");
    EXPECT_EQ(info.rotate, 0);

    // The media library's own decoder goes first.
    rig::stand_in("/usr/local/medialibrary/bin/ffmpeg");
    ASSERT_EQ(Get_One_AV_Info("-x", &info), 0);
    EXPECT_STREQ(info.video_codec, "");
    EXPECT_EQ(info.width, 0);
    EXPECT_COMMANDS("/usr/bin/ffmpeg -i clip.mkv", "/usr/local/medialibrary/bin/ffmpeg -i -x");
}

TEST(MediaAnalysis, TheStockDecoderDescribesFilesThatItMade) {
    // Two short clips: H.264 with AAC in MP4, whose codec tag precedes the picture size, and MPEG-4 with
    // Vorbis in Matroska.
    rig::put_folder("/share/Video");
    const rig::Ran made =
        rig::shell("cd /share/Video && "
                   "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=320x240:rate=10:duration=2 "
                   "-f lavfi -i sine=duration=2 -c:v libx264 -c:a aac 'a b.mp4' && "
                   "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=176x144:rate=10:duration=3 "
                   "-f lavfi -i sine=duration=3 -c:v mpeg4 -c:a libvorbis clip.mkv");
    ASSERT_EQ(made.status, 0) << made.output;

    AV_INFO info;
    ASSERT_EQ(Get_One_AV_Info("/share/Video/a b.mp4", &info), 0);
    EXPECT_STREQ(info.name, "a b.mp4");
    EXPECT_EQ(info.duration, 2);
    EXPECT_GT(info.bitrate, 0u);
    EXPECT_STREQ(info.video_codec, "h264");
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_STREQ(info.audio_codec, "aac");

    ASSERT_EQ(Get_One_AV_Info("/share/Video/clip.mkv", &info), 0);
    EXPECT_EQ(info.duration, 3);
    EXPECT_STREQ(info.video_codec, "mpeg4");
    EXPECT_EQ(info.width, 176);
    EXPECT_EQ(info.height, 144);
    EXPECT_STREQ(info.audio_codec, "vorbis");
}
