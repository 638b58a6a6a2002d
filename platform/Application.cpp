#include "platform/Application.h"

#include <QIcon>
#include <new>

Application* Application::instance_ = nullptr;

QString errorBoxText(const QString& message) {
    if (message.isEmpty())
        return message;
    // UTF-16 code units above "." are exactly the characters whose first UTF-8 byte sorts after it.
    return message.back().unicode() > u'.' ? message + u'.' : message;
}

Application::Application(int& argc, char** argv) : qapp_(std::make_unique<QApplication>(argc, argv)) {
    instance_ = this;
    QGuiApplication::setDesktopFileName(QStringLiteral("dodore"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/dodore.png")));
}

Application::~Application() {
    mainWindow_.reset();
    instance_ = nullptr;
}

void Application::setTitle(const QString& title) {
    title_ = title;
    // The application name gives the window class; no display name, which Qt would append to captions.
    QCoreApplication::setApplicationName(title);
}

void Application::run() {
    if (!mainWindow_)
        return;
    mainWindow_->show();
    QApplication::exec();
}

int Application::execute(const std::function<void()>& steps) noexcept {
    try {
        try {
            steps();
        } catch (const Exception&) {
            throw;
        } catch (...) {
            throw Exception(QString());
        }
    } catch (...) {
        handleException(std::current_exception());
    }
    return 0;
}

void Application::showException(const Exception& e) {
    if (dynamic_cast<const EAbort*>(&e))
        return;
    messageBox(errorBoxText(e.message()), title_, QMessageBox::Critical);
}

void Application::handleException(std::exception_ptr error) noexcept {
    try {
        if (QWidget* grabber = QWidget::mouseGrabber())
            grabber->releaseMouse();
        try {
            std::rethrow_exception(error);
        } catch (const Exception& e) {
            showException(e);
        } catch (const std::bad_alloc&) {
            showException(EOutOfMemory());
        } catch (...) {
            showException(Exception(QString()));
        }
    } catch (...) {
        // Showing the box failed as well (no memory left); there is nothing more to tell the user with.
    }
}

void Application::messageBox(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    if (hook_) {
        hook_(text, caption, icon);
        return;
    }
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (active) {
        active->activateWindow();
        if (focus)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}
