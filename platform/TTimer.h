#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// A window timer: switching it on starts a full interval anew; the handler runs from the message loop.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int interval() const { return timer_.interval(); }
    void setInterval(int ms);

    std::function<void()> onTimer;

private:
    QTimer timer_;
    bool enabled_ = false;
};
