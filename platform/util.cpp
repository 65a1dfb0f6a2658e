#include <ostra/platform/util.h>

#include "support/file.h"

int Is_File_Exist(const char *path) { return path && ostra::exists(path); }
