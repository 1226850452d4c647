// The names Windows refuses for the application file, or takes for another
// place or a device.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows/file_name.hpp"

namespace vx::windows {
namespace {

TEST(WindowsFileName, RefusesWhatWouldNameAnotherPlaceOrNothing) {
    const std::string refused[] = {
        "c:-vxri.app",  // the root of drive C:, as it once did
        "a:b",
        "\\-vxri.app",
        "a\\-vxri.app",
        "/-vxri.app",
        "*-vxri.app",
        "?x-vxri.app",
        "\"-vxri.app",
        "<-vxri.app",
        ">-vxri.app",
        "|-vxri.app",
        std::string("\x01-vxri.app"),
        std::string("a\x1f-vxri.app"),
        std::string("\0-vxri.app", 10),
        "name.",
        "name ",
        ".",
        "..",
        "",
        "CON",
        "con",
        "Con.txt",
        "nul.app",
        "NUL .app",
        "aux",
        "PRN.x.y",
        "COM1",
        "com9.app",
        "COM0",
        "LPT1",
        "lpt9.txt",
        "COM\u00b9",
        "LPT\u00b3.app",
        "CONIN$",
        "conout$.app",
    };
    for (const std::string& name : refused) {
        EXPECT_TRUE(refusedFileName(name).has_value()) << "[" << name << "]";
    }
}

TEST(WindowsFileName, TakesWhatAnAbbreviationGivesOtherwise) {
    const std::string taken[] = {
        "ab-vxri.app",
        "AB-vxri.app",
        "-vxri.app",
        "..-vxri.app",
        ".a-vxri.app",
        "  -vxri.app",
        "\u00fc\u00f6-vxri.app",  // ü ö
        "\u2591\u2593-vxri.app",  // CP437 blocks
        "con-vxri.app",
        "CONX",
        "COM10",
        "LPT",
        "nul-",
        "AUXI.app",
        "a.b",
        "x y.app",
        "#%&-vxri.app",
    };
    for (const std::string& name : taken) {
        EXPECT_FALSE(refusedFileName(name).has_value()) << "[" << name << "]";
    }
}

}  // namespace
}  // namespace vx::windows
