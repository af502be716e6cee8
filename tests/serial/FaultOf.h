#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <utility>

#include "SerialError.h"

namespace kvl::test {

// Runs the call and returns the kind and the words of the SerialError it throws.
template <typename Call>
std::pair<SerialFault, QString> FaultOf(Call call) {
    try {
        call();
    } catch (const SerialError& error) {
        return {error.kind(), error.description()};
    }
    ADD_FAILURE() << "no SerialError was thrown";
    return {SerialFault::OpenFailed, {}};
}

}  // namespace kvl::test
