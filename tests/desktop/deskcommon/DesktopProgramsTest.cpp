// The three desktop programs started as a user starts them, on a machine
// without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct Ended {
    int status = -1;
    std::string output;
};

// The program with its arguments, DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM unset; standard error joins standard output.
Ended WithoutDisplay(const std::string& program, const std::string& args) {
    const std::string command =
        "cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program + "' " + args + " 2>&1";
    Ended run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(DesktopProgramsTest, WithoutADisplayEachSaysSoAndEndsWhileItsHelpStillPrints) {
    const struct {
        const char* name;
        const char* path;
    } programs[] = {{"Zendril", ZENDRIL_PATH}, {"Optarium", OPTARIUM_PATH}, {"Mevrant", MEVRANT_PATH}};
    for (const auto& program : programs) {
        SCOPED_TRACE(program.name);
        // Qt's own end here is an abort that blames the installation.
        const Ended run = WithoutDisplay(program.path, "");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(std::string(program.name) + ": no display to show the window on"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("QT_QPA_PLATFORM=vnc"), std::string::npos) << run.output;

        const Ended help = WithoutDisplay(program.path, "--help");
        EXPECT_EQ(help.status, 0) << help.output;
        EXPECT_EQ(help.output.rfind(std::string("Usage: ") + program.name, 0), 0u) << help.output;
    }
}

}  // namespace
