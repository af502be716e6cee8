#pragma once

#include <QPoint>
#include <QString>

#include <array>
#include <optional>
#include <vector>

#include "CommandRecord.h"
#include "Dispatch.h"

namespace kvl {

// The operator's choices that a next run starts from: each list's entry, the checked
// protocol, level and matrix boxes, the labels and the window's place. Auto Take is no such
// choice: a new run must not start switching by itself. frmRTR::choices() reads them and
// frmRTR::apply() sets them; the settings keep them without knowing the controls.
struct WindowChoices {
    // The lists, in the order their entries are checked and set.
    enum class List { Port, BaudRate, Parity, ByteSize, StopBits, Source, Destination };
    static constexpr std::size_t kListCount = 7;

    // Each list's entry: the port list's by its key (the number, name or device), the others
    // as they show it ("38400", "Even", "0005").
    std::array<QString, kListCount> lists;
    std::vector<ProtocolId> protocols;                      // the checked boxes', in box order
    std::array<bool, CommandRecord::kLevelCount> levels{};  // level 1 first
    std::array<bool, 3> matrix{};                           // Matrix 0 to 2
    QString sourceLabel, destinationLabel;
    // Where the window is; apply() leaves the window where it is for none.
    std::optional<QPoint> position;

    QString& list(List which) { return lists[static_cast<std::size_t>(which)]; }
    const QString& list(List which) const { return lists[static_cast<std::size_t>(which)]; }
    bool operator==(const WindowChoices&) const = default;
};

}  // namespace kvl
