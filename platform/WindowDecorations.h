#pragma once

class QWidget;

// Asks the window manager to offer no Close for a top-level window (no close button, no Close in the
// window menu), leaving move and minimise. A close request that still reaches the window is not blocked.
void disableWindowClose(QWidget* window);
