#pragma once

#include "platform/Exceptions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>

// The text of the standard error box: the message, with "." appended when the message is not empty and
// its last character sorts after "." (a multi-byte character counts as its first byte, unsigned).
QString errorBoxText(const QString& message);

// The application object: owns Qt's application, the title, the main window and the message box service.
// Every event handler of the program runs through guard(), so no exception ever crosses Qt's dispatch.
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* instance() { return instance_; }

    void setTitle(const QString& title);
    QString title() const { return title_; }

    // Creates the main window into `ref`; on failure `ref` is null again and the exception propagates.
    template <class Form> void createForm(Form*& ref) {
        try {
            ref = new Form();
        } catch (...) {
            ref = nullptr;
            throw;
        }
        mainWindow_.reset(ref);
    }

    // Shows the main window and runs the message loop until it has closed.
    void run();

    // Runs the entry's steps inside its exception frame: an Exception that reaches it is shown in the
    // standard error box, any other thrown object as a box with an empty text. Returns 0 either way.
    int execute(const std::function<void()>& steps) noexcept;

    // The standard error box for an exception; EAbort shows nothing.
    void showException(const Exception& e);
    // Hands whatever escaped a handler to the error box and lets the program go on.
    void handleException(std::exception_ptr error) noexcept;

    template <class F> void guard(F&& handler) noexcept {
        try {
            handler();
        } catch (...) {
            handleException(std::current_exception());
        }
    }

    // The message box service: modal for the whole application; the previously active window and its
    // focus come back afterwards.
    void messageBox(const QString& text, const QString& caption, QMessageBox::Icon icon);

    // Tests replace the boxes by a recorder.
    using MessageBoxHook =
        std::function<void(const QString& text, const QString& caption, QMessageBox::Icon)>;
    void setMessageBoxHook(MessageBoxHook hook) { hook_ = std::move(hook); }

    QWidget* mainWindow() const { return mainWindow_.get(); }

private:
    static Application* instance_;
    std::unique_ptr<QApplication> qapp_;
    std::unique_ptr<QWidget> mainWindow_;
    QString title_;
    MessageBoxHook hook_;
};

// Runs one handler through the application's guard.
template <class F> void guarded(F&& handler) noexcept {
    Application::instance()->guard(std::forward<F>(handler));
}
