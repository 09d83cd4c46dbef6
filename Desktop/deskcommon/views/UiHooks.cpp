/*
 * Implements the desktop UI hooks with Qt. QtHooks runs dialogs and file choosers with Qt's own
 * classes, and it is the hook in use until SetUiHooks installs another. QtMessageBox turns
 * Win32-style MB_ type flags into a QMessageBox and maps the pressed button back to an ID answer.
 * HasDisplay checks the environment before the application object exists.
 */
#include "deskcommon/views/UiHooks.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

#include "deskcommon/Messages.h"

namespace deskcommon {

namespace {

class QtHooks : public IUiHooks {
public:
    // QDialog::exec returns Accepted or Rejected, which is what the interface promises.
    int RunDialog(QDialog& dialog) override { return dialog.exec(); }
    QString OpenFileName(QWidget* parent, const QString& filter) override {
        // Qt returns an empty string when the user cancels, matching the interface.
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Open"), QString(), filter);
    }
    QString SaveFileName(QWidget* parent, const QString& suggested, const QString& filter) override {
        QFileDialog dialog(parent, QStringLiteral("Save As"), suggested, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A typed name without extension gets the suggested name's.
        dialog.setDefaultSuffix(QFileInfo(suggested).suffix());
        // An empty string is returned when the dialog is rejected or returns no file.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                      : QString();
    }
};

class QtMessageBox : public IMessageBox {
public:
    // Set by InstallQtMessageBoxes; used whenever a caller passes an empty caption.
    QString title;

    int Show(const std::u16string& text, unsigned type, const std::u16string& caption) override {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(caption.empty() ? title : QString::fromStdU16String(caption));
        box.setText(QString::fromStdU16String(text));
        // Bits 4 to 7 choose the icon; a value not listed here leaves the box without one.
        switch (type & 0xF0) {
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONEXCLAMATION:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        }
        struct Button {
            QMessageBox::StandardButton qt;
            int answer;
        };
        std::vector<Button> buttons;
        // The low four bits choose the button set; any other value gets a single OK.
        switch (type & 0xF) {
        case MB_OKCANCEL:
            buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO:
            buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
            break;
        default:
            buttons = {{QMessageBox::Ok, IDOK}};
        }
        for (const Button& b : buttons)
            box.addButton(b.qt);
        // The second button becomes the default only when MB_DEFBUTTON2 is set and there are at
        // least two buttons. For example, MB_YESNO | MB_DEFBUTTON2 makes No the default, while
        // MB_OK | MB_DEFBUTTON2 keeps OK.
        size_t def = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
        box.setDefaultButton(buttons[def].qt);
        // With standard buttons, exec returns the StandardButton value of the pressed button,
        // which is matched against the list below.
        int pressed = box.exec();
        for (const Button& b : buttons) {
            if (b.qt == pressed)
                return b.answer;
        }
        // Closed with Escape or the title bar: Cancel, or No without one.
        return buttons.back().answer;
    }
};

QtHooks qtHooks;
// The hook in use starts out as the Qt one.
Replaceable<IUiHooks> current(qtHooks);
QtMessageBox qtBox;

}  // namespace

IUiHooks& UiHooks() {
    return current.Get();
}

IUiHooks* SetUiHooks(IUiHooks* hooks) {
    return current.Set(hooks);
}

void InstallQtMessageBoxes(const QString& title) {
    qtBox.title = title;
    // qtBox is a namespace-scope object, so the pointer given to SetMessages stays valid for the
    // program's whole run.
    SetMessages(&qtBox);
}

bool HasDisplay(const char* program) {
    // Any one of these set to a non-empty value counts, including a Qt platform named without any
    // display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    // The hint names the Qt VNC platform as a way to run without X11 or Wayland.
    std::fprintf(stderr,
                 "%s: no display to show the window on (DISPLAY is not set). Without one,\n"
                 "QT_QPA_PLATFORM=vnc:size=800x600 shows it to a VNC viewer on port 5900.\n",
                 program);
    return false;
}

}  // namespace deskcommon
