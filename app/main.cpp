#include "platform/Application.h"
#include "platform/Clipboard.h"
#include "platform/FontConfigWarmup.h"
#include "platform/InstanceLock.h"
#include "ui/Unit1.h"

int main(int argc, char** argv) {
    // Probe first, without waiting: a second instance ends at once and shows nothing.
    InstanceLock lock(QStringLiteral("dodore"));
    if (!lock.tryAcquire())
        return 1;

    preferX11Platform();
    FontConfigWarmup fonts;
    Application app(argc, argv);
    fonts.wait();
    return app.execute([&] {
        app.setTitle(QStringLiteral("VYX"));
        app.createForm(Form1);
        app.run();
        lock.release();
    });
}
