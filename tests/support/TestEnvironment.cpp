// What every test program sets before any test runs, for itself and the
// programs it starts: times in UTC, and the fonts the tests were recorded
// with. The screen's columns and rows follow the machine's fonts, and a
// monospace font installed later would change the answers a host records;
// the build names a font configuration that accepts only the DejaVu fonts.
#include <stdlib.h>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("TZ", "UTC", 1);
        if (*ORVADE_TEST_FONTS_CONF) setenv("FONTCONFIG_FILE", ORVADE_TEST_FONTS_CONF, 1);
    }
} g_testEnvironment;

}  // namespace
