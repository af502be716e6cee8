#include "StartUpAhead.h"

#include <memory>

#if defined(KVL_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace kvl {

StartUpAhead::StartUpAhead() {
#if defined(KVL_HAVE_FONTCONFIG)
    // Loads the configuration that every later FcInit, Qt's among them, finds made.
    fonts_ = std::async(std::launch::async, [] { FcInit(); });
#endif
    auto present = std::make_shared<std::future<QList<PresentPort>>>(
        std::async(std::launch::async, SystemPorts));
    ports_ = [present] { return present->valid() ? present->get() : SystemPorts(); };
}

void StartUpAhead::waitForFonts() const {
    if (fonts_.valid()) fonts_.wait();
}

}  // namespace kvl
