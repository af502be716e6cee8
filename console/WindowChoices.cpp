// The window's choices as one value: read from the controls and set on them.
#include "WindowChoices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

#include "PortList.h"
#include "frmRTR.h"

namespace kvl {

namespace {

// The port list's entries keep a key, as their captions change with the devices present;
// the other lists are known by what they show.
int EntryOf(const QComboBox& box, const QString& value) {
    const int index = box.findData(value, kPortKeyRole);
    return index >= 0 ? index : box.findText(value, Qt::MatchExactly);
}

}  // namespace

std::array<QComboBox*, WindowChoices::kListCount> frmRTR::choiceLists() const {
    return {cmbPort, cmbRate, cmbParity, cmbSize, cmbStop, cmbSRC, cmbDES};
}

WindowChoices frmRTR::choices() const {
    WindowChoices choices;
    const auto lists = choiceLists();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const QVariant key = lists[i]->currentData(kPortKeyRole);
        choices.lists[i] = key.isValid() ? key.toString() : lists[i]->currentText();
    }
    for (int box = 1; box <= kProtocolCount; ++box) {
        if (chkPro[box]->isChecked()) choices.protocols.push_back(ProtocolOfBox(box));
    }
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        choices.levels[level - 1] = chkLevel[level]->isChecked();
    }
    for (std::size_t box = 0; box < chkMatrix.size(); ++box) {
        choices.matrix[box] = chkMatrix[box]->isChecked();
    }
    choices.sourceLabel = txtSRC->text();
    choices.destinationLabel = txtDES->text();
    choices.position = pos();
    return choices;
}

bool frmRTR::offers(WindowChoices::List list, const QString& value) const {
    return EntryOf(*choiceLists()[static_cast<std::size_t>(list)], value) >= 0;
}

void frmRTR::apply(const WindowChoices& choices) {
    const auto lists = choiceLists();
    for (std::size_t i = 0; i < lists.size(); ++i) {
        // A port the list no longer has (an adapter unplugged since): port 1 stands in.
        lists[i]->setCurrentIndex(std::max(EntryOf(*lists[i], choices.lists[i]), 0));
    }
    for (int box = 1; box <= kProtocolCount; ++box) {
        const ProtocolId id = ProtocolOfBox(box);
        chkPro[box]->setChecked(std::find(choices.protocols.begin(), choices.protocols.end(), id) !=
                                choices.protocols.end());
    }
    for (int level = 1; level <= CommandRecord::kLevelCount; ++level) {
        chkLevel[level]->setChecked(choices.levels[level - 1]);
    }
    for (std::size_t box = 0; box < chkMatrix.size(); ++box) {
        chkMatrix[box]->setChecked(choices.matrix[box]);
    }
    txtSRC->setText(choices.sourceLabel);
    txtDES->setText(choices.destinationLabel);
    if (choices.position) move(*choices.position);
}

}  // namespace kvl
