#include "StartUpAhead.h"

#include <future>
#include <memory>

#if defined(KVL_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace kvl {

namespace {

QList<PresentPort> ReadAhead() {
#if defined(KVL_HAVE_FONTCONFIG)
    // Loads the configuration that every later FcInit, Qt's among them, finds made.
    FcInit();
#endif
    return SystemPorts();
}

}  // namespace

StartUpAhead::StartUpAhead() {
    auto first = std::make_shared<std::future<QList<PresentPort>>>(
        std::async(std::launch::async, ReadAhead));
    ports_ = [first] { return first->valid() ? first->get() : SystemPorts(); };
}

}  // namespace kvl
