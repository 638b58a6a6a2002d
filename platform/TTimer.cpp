/*
 * Wraps a QTimer that calls onTimer, when set, on each timeout, with a one-second default
 * interval.
 */
#include "platform/TTimer.h"

TTimer::TTimer(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::CoarseTimer);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (onTimer)
            onTimer();
    });
}

void TTimer::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled)
        timer_.start();
    else
        timer_.stop();
}

void TTimer::setInterval(int ms) {
    timer_.setInterval(ms);
    // Restarting makes a running timer begin a full interval at the new length.
    if (enabled_)
        timer_.start();
}
