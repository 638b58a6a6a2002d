/*
 * Runs fontconfig's FcInit on a separate thread, started at construction.
 */
#include "platform/FontConfigWarmup.h"

#include <fontconfig/fontconfig.h>

FontConfigWarmup::FontConfigWarmup() : thread_([] { FcInit(); }) {}
