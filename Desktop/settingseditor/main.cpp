// Optarium: edits the client's settings files against the option catalog.
#include <QApplication>
#include <cstdio>

#include "settingseditor/Document.h"
#include "settingseditor/views/MainFrame.h"
#include "deskcommon/views/UiHooks.h"

int main(int argc, char** argv) {
    // Before any window: help needs no display.
    settingseditor::CommandLineInfo probe;
    probe.Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (probe.help) {
        std::fputs(settingseditor::kUsage, stdout);
        return 0;
    }
    // HasDisplay is checked before QApplication is built, so a run without a display exits with 1
    // instead of failing inside Qt.
    if (!deskcommon::HasDisplay("Optarium"))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Optarium"));
    QApplication::setOrganizationName(QStringLiteral("Quillmar"));
    const std::string programDir = QCoreApplication::applicationDirPath().toStdString();

    settingseditor::CommandLineInfo info;
    // Both include lists are read from the program directory into info.scopes before the command
    // line is parsed, the .ini first and then the .cfg.
    settingseditor::ReadIncludeList("Optarium.ini", programDir, info.scopes);
    settingseditor::ReadIncludeList("Optarium.cfg", programDir, info.scopes);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    info.Parse(args);
    // Finish runs only after every source (both lists and the arguments) is in.
    info.Finish();

    deskcommon::InstallQtMessageBoxes(QStringLiteral("Optarium"));
    settingseditor::CMainFrame frame(info, programDir);
    // If Start fails, the catalog's path and error go to stderr and the program exits with 1
    // without showing the window.
    if (!frame.Start()) {
        std::fprintf(stderr, "%s\n", settingseditor::StartFailureText(info, frame.Doc().CatalogPath(),
                                                                         frame.Doc().CatalogError())
                                      .c_str());
        return 1;
    }
    frame.show();
    return app.exec();
}
