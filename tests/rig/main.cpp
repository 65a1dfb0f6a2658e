#include "tests/rig/test.h"

int main(int count, char **arguments) {
    rig::require_unit();
    testing::InitGoogleTest(&count, arguments);
    return RUN_ALL_TESTS();
}
