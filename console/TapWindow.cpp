/*
 * Lets the operator pick two ports with their line settings, run a tap between them and watch,
 * save or record what passes. The controls are gathered into one set of options when Start is
 * pressed; the tap then works on its own and reports back by signals, from which the buttons, byte
 * counts and state line are redrawn. Its entries reach the table through a model and a side
 * filter. The state line is rebuilt from the tap's state plus the last message, which stays until
 * another replaces it or it is cleared. Choices can change only while the tap is stopped.
 */
#include "TapWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "LineLog.h"
#include "LineLogWindow.h"
#include "LineSettings.h"
#include "LogTable.h"
#include "PortList.h"
#include "SerialComm.h"
#include "TapModel.h"

namespace kvl {

namespace {

// The settings group that ReadState and WriteState share; a different name would lose the saved
// window.
const QString kGroup = QStringLiteral("Tap");
// A side's name at the start, and again whenever its name box is left blank.
const QString kDefaultNames[kTapSides] = {QStringLiteral("Controller"), QStringLiteral("Router")};

// What a column may widen to when it fits its contents, as the Line Log's columns do.
// The time and the reply time keep their widths.
constexpr int kFitLimitPx[TapModel::ColumnCount] = {0, 220, 480, 300, 360, 0};
// A busy line both ways brings an entry a chunk: a column fits the newest rows of each
// announcement, which a burst makes alike.
constexpr int kRowsFitted = 16;
// The least time between a count shown at once and the next one that had to wait.
constexpr int kCountsEveryMs = 250;

// The protocol list's first entry: whatever the main window has checked.
constexpr int kFollowChecked = -1;

// The caption is what the operator sees; the piece is kept as the item's data, from which the
// settings text is later joined.
template <typename Setting>
void FillList(QComboBox* list, std::span<const LineChoice<Setting>> choices) {
    for (const LineChoice<Setting>& choice : choices) {
        list->addItem(QLatin1String(choice.caption), QLatin1String(choice.piece));
    }
}

// Goes from the setting to its piece and from the piece to the item, so it does not depend on the
// item order. A setting the list does not offer leaves the selection as it was.
template <typename Setting>
void SelectSetting(QComboBox* list, std::span<const LineChoice<Setting>> choices, Setting setting) {
    const auto choice = std::find_if(choices.begin(), choices.end(),
                                     [&](const auto& c) { return c.setting == setting; });
    if (choice == choices.end()) return;
    const int index = list->findData(QLatin1String(choice->piece));
    if (index >= 0) list->setCurrentIndex(index);
}

// Each text is passed with its length, so no terminating null is relied on. The tool tip is added
// in brackets only if there is one.
QString ProtocolCaption(const ProtocolInfo& info) {
    const QString caption =
        QString::fromLatin1(info.caption.data(), static_cast<qsizetype>(info.caption.size()));
    if (info.toolTip.empty()) return caption;
    return QStringLiteral("%1 (%2)").arg(
        caption,
        QString::fromLatin1(info.toolTip.data(), static_cast<qsizetype>(info.toolTip.size())));
}

QString Count(std::uint64_t bytes) {
    return QLocale::c().toString(static_cast<qulonglong>(bytes));
}

}  // namespace

// One side's controls: its name, its port and its line settings, and what passed through it.
struct TapWindow::SidePicker {
    QLineEdit* name = nullptr;
    PortBox* port = nullptr;
    PortList* list = nullptr;
    QComboBox* rate = nullptr;
    QComboBox* parity = nullptr;
    QComboBox* size = nullptr;
    QComboBox* stop = nullptr;
    QLabel* counts = nullptr;

    // Joins the selected pieces in the order rate, parity, size, stop. Pieces of 9600, n, 8 and 1
    // give "9600,n,8,1", so the order of this list is part of the format.
    QString settings() const {
        QStringList pieces;
        for (const QComboBox* l : {rate, parity, size, stop}) pieces << l->currentData().toString();
        return pieces.join(QLatin1Char(','));
    }
    // One order serves three uses: the grid columns, the Tab order and the controls locked while
    // the tap runs. The counts label is left out, as it is neither entered nor locked.
    std::array<QWidget*, 6> controls() const { return {name, port, rate, parity, size, stop}; }
};

TapWindow::TapWindow(PortResolver resolver, PortLister lister, bool recentSaved, QWidget* parent)
    : QWidget(parent, Qt::Window), resolver_(resolver) {
    setObjectName(QStringLiteral("TapWindow"));
    setWindowTitle(QStringLiteral("Tap"));
    // The tap comes first because the model reads its log, and the filter in turn needs the model
    // as its source.
    tap_ = new Tap(resolver, this);
    model_ = new TapModel(*tap_, this);
    filter_ = new TapSideFilter(this);
    filter_->setSourceModel(model_);

    auto* sides = new QGridLayout;
    const QStringList headings = {QStringLiteral("Side"),      QStringLiteral("Port"),
                                  QStringLiteral("Baud Rate"), QStringLiteral("Parity"),
                                  QStringLiteral("Byte Size"), QStringLiteral("Stop Bits"),
                                  QStringLiteral("Bytes")};
    for (int column = 0; column < headings.size(); ++column) {
        sides->addWidget(new QLabel(headings[column], this), 0, column);
    }
    for (int side = 0; side < kTapSides; ++side) {
        // A plain struct that Qt does not own, so the destructor deletes it; the widgets it points
        // to are children of the window.
        sides_[static_cast<std::size_t>(side)] = new SidePicker;
        SidePicker& picker = *sides_[static_cast<std::size_t>(side)];
        // Ends the object names, so that the two sides' controls can be told apart: cmbTapPort0
        // and cmbTapPort1.
        const QString n = QString::number(side);
        picker.name = new QLineEdit(kDefaultNames[side], this);
        picker.name->setObjectName(QStringLiteral("txtSideName") + n);
        picker.name->setToolTip(QStringLiteral("What the rows call this side"));
        // applyState cuts a saved name to the same 32 characters; change both together.
        picker.name->setMaxLength(32);
        picker.name->setMinimumWidth(
            picker.name->fontMetrics().horizontalAdvance(QStringLiteral("Controller")) + 24);
        picker.port = new PortBox(this);
        picker.port->setObjectName(QStringLiteral("cmbTapPort") + n);
        picker.port->setMinimumContentsLength(16);
        picker.port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker.list = new PortList(picker.port, resolver, lister, recentSaved, this);
        picker.rate = new QComboBox(this);
        picker.parity = new QComboBox(this);
        picker.size = new QComboBox(this);
        picker.stop = new QComboBox(this);
        picker.rate->setObjectName(QStringLiteral("cmbTapRate") + n);
        picker.parity->setObjectName(QStringLiteral("cmbTapParity") + n);
        picker.size->setObjectName(QStringLiteral("cmbTapSize") + n);
        picker.stop->setObjectName(QStringLiteral("cmbTapStop") + n);
        FillList(picker.rate, BaudRateChoices());
        FillList(picker.parity, ParityChoices());
        FillList(picker.size, ByteSizeChoices());
        FillList(picker.stop, StopBitChoices());
        picker.counts = new QLabel(this);
        picker.counts->setObjectName(QStringLiteral("lblTapCounts") + n);
        picker.counts->setTextFormat(Qt::PlainText);
        picker.counts->setMinimumWidth(
            fontMetrics().horizontalAdvance(QStringLiteral("1,000,000 read, 1,000,000 passed on")));
        connect(picker.list, &PortList::defaultSettingsChosen, this,
                [this, side](const QString& settings) { showLineSettings(side, settings); });
        // The box number is turned into a protocol and looked up by item data. A protocol that the
        // list does not offer leaves the choice alone.
        connect(picker.list, &PortList::protocolChosen, this, [this](int box) {
            const int index = cmbProtocol_->findData(static_cast<int>(ProtocolOfBox(box)));
            if (index >= 0) cmbProtocol_->setCurrentIndex(index);
        });
        // Connected after the first text is set, so that setting it does not call showSideNames,
        // which needs cmbShown_, not made yet.
        connect(picker.name, &QLineEdit::textChanged, this, &TapWindow::showSideNames);
        int column = 0;
        // Row 0 holds the headings, so side 0 is in row 1 and side 1 in row 2. The six controls
        // take columns 0 to 5 and leave column at 6 for the counts.
        for (QWidget* control : picker.controls()) sides->addWidget(control, side + 1, column++);
        sides->addWidget(picker.counts, side + 1, column);
        // The box has to be filled before an index can be chosen in it.
        picker.list->refresh();
        // The sides start on two different ports: one port cannot be both.
        if (side == 1 && picker.port->count() > 2) picker.port->setCurrentIndex(1);
    }
    // Spare width goes to the counts column, so the controls keep together when the window is
    // widened.
    sides->setColumnStretch(6, 1);

    optListen_ = new QRadioButton(QStringLiteral("&Listen"), this);
    optListen_->setObjectName(QStringLiteral("optListen"));
    optListen_->setToolTip(
        QStringLiteral("Read both ports and write nothing: each port's receive line hears one "
                       "direction, as through a monitoring Y-cable"));
    optBridge_ = new QRadioButton(QStringLiteral("&Bridge"), this);
    optBridge_->setObjectName(QStringLiteral("optBridge"));
    optBridge_->setToolTip(
        QStringLiteral("Stand in the line: every byte read from one port is written to the "
                       "other at once, unchanged"));
    optListen_->setChecked(true);
    auto* modes = new QButtonGroup(this);
    modes->addButton(optListen_);
    modes->addButton(optBridge_);

    cmbProtocol_ = new QComboBox(this);
    cmbProtocol_->setObjectName(QStringLiteral("cmbTapProtocol"));
    cmbProtocol_->setToolTip(QStringLiteral("The frame reader both directions are read with"));
    // Must stay the first item: checkedProtocolChanged rewrites the text of item 0 to name the
    // protocol checked now.
    cmbProtocol_->addItem(QStringLiteral("As checked"), kFollowChecked);
    for (const ProtocolInfo& info : Protocols()) {
        // Protocols that are not selectable are left out, so a lookup by data can fail for them.
        if (info.selectable)
            cmbProtocol_->addItem(ProtocolCaption(info), static_cast<int>(info.id));
    }
    // A choice of its own: it turns the frame reader off whatever is checked in the main window,
    // where the first item follows it.
    cmbProtocol_->addItem(QStringLiteral("None: no frame reader"),
                          static_cast<int>(ProtocolId::None));
    auto* lblProtocol = new QLabel(QStringLiteral("Protocol"), this);
    lblProtocol->setBuddy(cmbProtocol_);

    auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        return b;
    };
    cmdStart_ = button("cmdTapStart", QStringLiteral("&Start"),
                       QStringLiteral("Open both ports and read them (Alt+S)"));
    cmdStop_ = button("cmdTapStop", QStringLiteral("St&op"),
                      QStringLiteral("Stop reading and close both ports; in a bridge, the bytes "
                                     "already read go out first (Alt+O)"));
    connect(cmdStart_, &QPushButton::clicked, this, &TapWindow::start);
    connect(cmdStop_, &QPushButton::clicked, this, &TapWindow::stop);

    cmbShown_ = new QComboBox(this);
    cmbShown_->setObjectName(QStringLiteral("cmbTapShown"));
    cmbShown_->setToolTip(QStringLiteral("Which side's rows to show"));
    // The two empty items are placeholders that showSideNames fills with the sides' names, again
    // after each change of a name.
    cmbShown_->addItems({QStringLiteral("Both sides"), {}, {}});
    // Item 0 becomes -1, both sides; items 1 and 2 become sides 0 and 1.
    connect(cmbShown_, &QComboBox::currentIndexChanged, this,
            [this](int index) { filter_->setShownSide(index - 1); });
    QPushButton* cmdCopy = button("cmdTapCopy", QStringLiteral("Copy"),
                                  QStringLiteral("Copy the selected rows as text (Ctrl+C)"));
    QPushButton* cmdClear = button("cmdTapClear", QStringLiteral("Clear"),
                                   QStringLiteral("Empty the timeline; a recording goes on"));
    QPushButton* cmdWhich =
        button("cmdTapWhichProtocol", QStringLiteral("Which protocol?"),
               QStringLiteral("Read both sides' bytes with every protocol's frame reader and "
                              "name the one that reads the most of them cleanly"));
    QPushButton* cmdSave = button(
        "cmdTapSave", QStringLiteral("Save\u2026"),
        QStringLiteral("Save the whole timeline: .pcapng for Wireshark, any other name as text"));
    cmdRecord_ = button("cmdTapRecord", QStringLiteral("Record\u2026"),
                        QStringLiteral("Append every entry to a file as it happens: .pcapng for "
                                       "Wireshark, any other name as text"));
    // With a checkable button, clicked carries the state after the click, and toggleRecording
    // takes that as the order to start or stop.
    cmdRecord_->setCheckable(true);
    connect(cmdCopy, &QPushButton::clicked, this, &TapWindow::copySelection);
    connect(cmdClear, &QPushButton::clicked, this, [this] {
        tap_->clear();
        message_.clear();
        showState();
    });
    connect(cmdWhich, &QPushButton::clicked, this,
            [this] { showState(WhichProtocol(tap_->log())); });
    // An empty path means that no file was chosen, and nothing is saved.
    connect(cmdSave, &QPushButton::clicked, this, [this] {
        const QString path = AskForCaptureFile(this, QStringLiteral("Save the tap's timeline"));
        if (!path.isEmpty()) saveTo(path);
    });
    connect(cmdRecord_, &QPushButton::clicked, this, &TapWindow::toggleRecording);

    lblState_ = new QLabel(this);
    lblState_->setObjectName(QStringLiteral("lblTapState"));
    // Names, paths and descriptions are put in this label; as plain text, a "<" in one of them is
    // shown and not read as markup.
    lblState_->setTextFormat(Qt::PlainText);
    lblState_->setWordWrap(true);
    lblState_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("tblTap"));
    view_->setTabKeyNavigation(false);  // Tab leaves the rows; the arrows walk them
    table_ = new LogTable(view_, filter_,
                          std::vector<int>(std::begin(kFitLimitPx), std::end(kFitLimitPx)),
                          kRowsFitted, this);
    connect(table_, &LogTable::copyAsked, this, &TapWindow::copySelection);
    // Widths are measured from sample texts in the table's own font, so they follow the font size;
    // the added pixels leave room around the text.
    const QFontMetrics metrics(view_->font());
    table_->setColumnWidth(TapModel::Time,
                           metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    table_->setColumnWidth(TapModel::Side,
                           metrics.horizontalAdvance(QStringLiteral("Controller \u2192")) + 24);
    table_->setColumnWidth(TapModel::Hex, 240);
    table_->setColumnWidth(TapModel::Glyphs, 110);
    table_->setColumnWidth(TapModel::Meaning, 240);
    table_->setColumnWidth(TapModel::Reply,
                           metrics.horizontalAdvance(QStringLiteral("Reply time")) + 24);
    // New rows come often, but the state line changes only if entries were dropped since it was
    // last built, so it is left alone otherwise.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        if (tap_->log().droppedEntries() != droppedShown_) showState();
    });

    // One shot: the timer runs only after a change of the counts, so an idle tap causes no
    // wake-ups.
    countsShown_.setSingleShot(true);
    countsShown_.setInterval(kCountsEveryMs);
    // Shows the last counts of a burst, which would otherwise stay unseen until the next change.
    connect(&countsShown_, &QTimer::timeout, this, [this] {
        if (countsStale_) showCounts();
    });
    // The first change is shown at once and starts the timer; those that follow while it runs only
    // mark the counts stale. Changes at 0, 50 and 100 ms thus give two updates: one at 0 and one
    // at about 250 ms with the newest counts.
    connect(tap_, &Tap::countsChanged, this, [this] {
        if (countsShown_.isActive()) {
            countsStale_ = true;
            return;
        }
        showCounts();
        countsShown_.start();
    });
    // A stop is left to tapStopped, which has the reason for it; showing the state here as well
    // would first put up the previous message. The buttons are brought up to date in either case.
    connect(tap_, &Tap::stateChanged, this, [this] {
        if (tap_->state() != TapState::Stopped) showState();
        showTapState();
    });
    connect(tap_, &Tap::started, this, [this] { showState(); });
    connect(tap_, &Tap::stopped, this, &TapWindow::tapStopped);
    // Unchecking by code emits toggled but not clicked, so toggleRecording does not run and its
    // "Recording stopped." cannot replace the description.
    connect(tap_, &Tap::recordingFailed, this, [this](const QString& description) {
        cmdRecord_->setChecked(false);
        showState(description, true);
        emit notice(description);
    });

    auto* run = new QHBoxLayout;
    run->addWidget(optListen_);
    run->addWidget(optBridge_);
    run->addSpacing(16);
    run->addWidget(lblProtocol);
    run->addWidget(cmbProtocol_, 1);
    run->addSpacing(16);
    run->addWidget(cmdStart_);
    run->addWidget(cmdStop_);
    auto* tools = new QHBoxLayout;
    tools->addWidget(cmbShown_);
    tools->addWidget(cmdCopy);
    tools->addWidget(cmdClear);
    tools->addWidget(cmdWhich);
    tools->addStretch(1);
    tools->addWidget(cmdSave);
    tools->addWidget(cmdRecord_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addLayout(run);
    layout->addLayout(tools);
    layout->addWidget(view_, 1);
    layout->addWidget(lblState_);

    // Tab from the first side's name to the last button, then the rows.
    std::vector<QWidget*> order;
    // Taken from controls(), so a control added there also gets its place in the Tab order.
    for (SidePicker* picker : sides_) {
        const auto controls = picker->controls();
        order.insert(order.end(), controls.begin(), controls.end());
    }
    order.insert(order.end(), {optListen_, optBridge_, cmbProtocol_, cmdStart_, cmdStop_, cmbShown_,
                               cmdCopy, cmdClear, cmdWhich, cmdSave, cmdRecord_, view_});
    // Qt takes the order in pairs, each call putting the second widget after the first. The pairs
    // must overlap and run from front to back to make one chain.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);

    resize(1120, 480);
    // The first texts are set last, as these calls read or write widgets from all the parts built
    // above.
    showSideNames();
    showCounts();
    showTapState();
    showState();
}

TapWindow::~TapWindow() {
    // Frees the structs only; the widgets and port lists they point to go with the window as its
    // children.
    for (SidePicker* picker : sides_) delete picker;
}

// With ports A, B, C and key B, side 0 takes A; side 1 then starts at B, skips it and takes C. A
// side for which the list has no port left keeps its present selection.
void TapWindow::startOffPort(const QString& key) {
    // The sides take the first two ports of the list that are not `key`, in order.
    int next = 0;
    for (SidePicker* picker : sides_) {
        const int count = picker->port->count();
        while (next < count && picker->port->itemData(next, kPortKeyRole).toString() == key) ++next;
        // An entry with an empty key is not taken as a port, so reaching one leaves the side as it
        // is.
        if (next < count && !picker->port->itemData(next, kPortKeyRole).toString().isEmpty()) {
            picker->port->setCurrentIndex(next);
        }
        // Steps past the entry just taken, so the second side cannot be given the same one.
        ++next;
    }
}

// The function is kept and asked anew each time the protocol is needed, so whatever it refers to
// must live as long as this window. The caption is refreshed at once.
void TapWindow::setCheckedProtocolSource(std::function<ProtocolId()> checked) {
    checkedProtocol_ = std::move(checked);
    checkedProtocolChanged();
}

// Changes only the caption of the first item, not the selection. The main program has to call it
// when its checked protocol changes for an open window to show that; showEvent does it for a
// window being opened.
void TapWindow::checkedProtocolChanged() {
    const ProtocolId checked = checkedProtocol_ ? checkedProtocol_() : ProtocolId::None;
    const ProtocolInfo* info = FindProtocol(checked);
    cmbProtocol_->setItemText(0, info ? QStringLiteral("As checked: %1").arg(ProtocolCaption(*info))
                                      : QStringLiteral("As checked: none"));
}

// Given a device, the function returns the text to show if this program already holds it, or an
// empty string if it does not. start() asks it for each side; with no function set, the test is
// left out.
void TapWindow::setPortHolder(std::function<QString(const QString& device)> holder) {
    portHolder_ = std::move(holder);
}

// Following is resolved here, at the moment of asking: a tap that was started keeps the protocol
// it was given, even if another is checked later.
ProtocolId TapWindow::chosenProtocol() const {
    const int chosen = cmbProtocol_->currentData().toInt();
    if (chosen != kFollowChecked) return static_cast<ProtocolId>(chosen);
    return checkedProtocol_ ? checkedProtocol_() : ProtocolId::None;
}

// The text is parsed as a whole before a list is touched, so one that cannot be read, or a side
// out of range, changes nothing. A single value missing from its list leaves just that list as it
// was.
void TapWindow::showLineSettings(int side, const QString& settings) {
    const std::optional<LineSettings> line = ParseLineSettings(settings, nullptr);
    if (!line || side < 0 || side >= kTapSides) return;
    SidePicker& picker = *sides_[static_cast<std::size_t>(side)];
    SelectSetting(picker.rate, BaudRateChoices(), line->baudRate);
    SelectSetting(picker.parity, ParityChoices(), line->parity);
    SelectSetting(picker.size, ByteSizeChoices(), line->dataBits);
    SelectSetting(picker.stop, StopBitChoices(), line->stopBits);
}

// The options are returned even if a port is missing; the caller learns of that only through why.
// showSideNames passes none, as it wants just the names.
TapOptions TapWindow::chosenOptions(QString* why) const {
    TapOptions options;
    options.mode = optBridge_->isChecked() ? TapMode::Bridge : TapMode::Listen;
    options.protocol = chosenProtocol();
    for (int side = 0; side < kTapSides; ++side) {
        const SidePicker& picker = *sides_[static_cast<std::size_t>(side)];
        TapSide& chosen = options.sides[static_cast<std::size_t>(side)];
        // A name of spaces only counts as blank and gives way to the default, so the rows and
        // messages always have something to call the side.
        const QString name = picker.name->text().trimmed();
        chosen.name = name.isEmpty() ? kDefaultNames[side] : name;
        chosen.settings = picker.settings();
        const PortEntry* entry = picker.list->current();
        // A port with a number is given by number and one without by device name; just one of the
        // two is set. If both sides lack a port, why names the first, as the second finds it
        // filled.
        if (entry && entry->number > 0) {
            chosen.portNumber = entry->number;
        } else if (entry && !entry->device.isEmpty()) {
            chosen.device = entry->device;
        } else if (why && why->isEmpty()) {
            *why = QStringLiteral(
                       "%1: no port is selected: choose a port, or type one under \"%2\", and "
                       "press Start.")
                       .arg(chosen.name, PortList::kOtherCaption);
        }
    }
    return options;
}

void TapWindow::start() {
    // Options are read and ports asked for only from a full stop; a call while the tap opens, runs
    // or is stopping does nothing.
    if (tap_->state() != TapState::Stopped) return;
    QString why;
    const TapOptions options = chosenOptions(&why);
    if (!why.isEmpty()) {
        showState(why, true);
        return;
    }
    // The port would refuse as "in use by another program": the program is this one.
    for (int side = 0; side < kTapSides && portHolder_; ++side) {
        const TapSide& chosen = options.sides[static_cast<std::size_t>(side)];
        // A numbered port is resolved to its device first, so the holder is asked by device name
        // however the port was chosen.
        const QString device = chosen.portNumber > 0 ? resolver_(chosen.portNumber) : chosen.device;
        if (const QString held = portHolder_(device); !held.isEmpty()) {
            showState(QStringLiteral("%1: %2").arg(chosen.name, held), true);
            // Puts the operator at the port box that has to change; the tap has not been started,
            // so the box is still enabled.
            sides_[static_cast<std::size_t>(side)]->port->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Cleared before the start, so that a message from the previous run does not appear beside the
    // new state and nothing reported by this run is wiped.
    message_.clear();
    failure_ = false;
    tap_->start(options);  // returns at once: a failure comes with stopped()
    showSideNames();
    showTapState();
    showState();
}

// The tap may need time to stop, so the buttons follow its state now and again when that changes.
void TapWindow::stop() {
    tap_->stop();
    showTapState();
}

void TapWindow::tapStopped(const TapStop& why) {
    // Comes first because it enables the port boxes again: a disabled widget cannot take the focus
    // given below.
    showTapState();
    showCounts();
    // A plain stop says nothing more; one that lost bytes or failed says what and where.
    message_ = why.description;
    // Set directly and not through showState's arguments: an empty description has to remove the
    // old message, while showState would keep it.
    failure_ = why.failed;
    showState();
    // The side that failed is the one to change: its port list takes the focus.
    if (why.failed && why.side >= 0 && why.side < kTapSides) {
        sides_[static_cast<std::size_t>(why.side)]->port->setFocus(Qt::OtherFocusReason);
    }
    // The operator may be at the main window: a tap that stopped by itself says so there too.
    if (why.failed) emit notice(QStringLiteral("Tap stopped. ") + why.description);
}

// The tap was given its options at the start, so what they came from stays locked until it is
// fully stopped. Stop is offered while opening, which it cancels, but not while a stop is already
// under way.
void TapWindow::showTapState() {
    const TapState state = tap_->state();
    const bool stopped = state == TapState::Stopped;
    for (SidePicker* picker : sides_) {
        for (QWidget* control : picker->controls()) control->setEnabled(stopped);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{optListen_, optBridge_, cmbProtocol_})
        control->setEnabled(stopped);
    cmdStart_->setEnabled(stopped);
    cmdStop_->setEnabled(state == TapState::Opening || state == TapState::Running);
}

void TapWindow::showCounts() {
    // Cleared before the counts are read, so that the timer does not show the same counts again.
    countsStale_ = false;
    const TapCounts counts = tap_->counts();
    // The mode is that of the tap's options and not of the radio buttons, which may already be set
    // for the next run.
    const bool bridge = tap_->options().mode == TapMode::Bridge;
    for (int side = 0; side < kTapSides; ++side) {
        const auto s = static_cast<std::size_t>(side);
        sides_[s]->counts->setText(bridge
                                       ? QStringLiteral("%1 read, %2 passed on")
                                             .arg(Count(counts.read[s]), Count(counts.written[s]))
                                       : QStringLiteral("%1 read").arg(Count(counts.read[s])));
    }
}

// Goes through chosenOptions so that a blank box shows its default name. Changing an item's text
// keeps the selected item, so the rows shown stay the same.
void TapWindow::showSideNames() {
    const TapOptions chosen = chosenOptions();
    for (int side = 0; side < kTapSides; ++side) {
        cmbShown_->setItemText(side + 1, QStringLiteral("%1 only").arg(
                                             chosen.sides[static_cast<std::size_t>(side)].name));
    }
}

// Uses the names and ports the tap has, not the boxes, and gives the form "Controller on ... and
// Router on ...".
QString TapWindow::sidesText() const {
    QStringList sides;
    for (int side = 0; side < kTapSides; ++side) {
        sides << QStringLiteral("%1 on %2")
                     .arg(tap_->options().sides[static_cast<std::size_t>(side)].name,
                          tap_->port(side).portWithSettings());
    }
    return sides.join(QStringLiteral(" and "));
}

// The side is not checked: it must be 0 or 1.
PortList& TapWindow::portList(int side) const {
    return *sides_[static_cast<std::size_t>(side)]->list;
}

QString TapWindow::stateText() const {
    return lblState_->text();
}

// A text replaces the message together with its failure mark. An empty text keeps both and only
// rebuilds the line, so a change of state does not lose what was last said. After a save in a
// stopped tap the line reads "Stopped. Saved 12 entries to a.txt."
void TapWindow::showState(const QString& text, bool failure) {
    if (!text.isEmpty()) {
        message_ = text;
        failure_ = failure;
    }
    QStringList parts;
    switch (tap_->state()) {
        case TapState::Opening:
            parts << QStringLiteral("Opening %1 (Stop to cancel).").arg(sidesText());
            break;
        case TapState::Running:
            parts << QStringLiteral("%1 %2.").arg(tap_->options().mode == TapMode::Bridge
                                                      ? QStringLiteral("Bridging")
                                                      : QStringLiteral("Listening to"),
                                                  sidesText());
            break;
        case TapState::Stopping:
            parts << QStringLiteral("Stopping: the bytes already read go out first.");
            break;
        case TapState::Stopped:
            // A failure leads with the side it names.
            if (!failure_) {
                // The hint to choose ports is for a timeline that is still empty; once there are
                // entries, the bare state is enough.
                parts << (tap_->log().entries().empty()
                              ? QStringLiteral("Stopped. Choose both ports and press Start.")
                              : QStringLiteral("Stopped."));
            }
            break;
    }
    if (!message_.isEmpty()) parts << message_;
    if (tap_->isRecording()) parts << QStringLiteral("Recording.");
    // Noted at each rebuild, for the comparison made when rows are inserted.
    droppedShown_ = tap_->log().droppedEntries();
    const QString dropped = tap_->log().droppedNotice();
    if (!dropped.isEmpty()) parts << dropped;
    lblState_->setText(parts.join(QLatin1Char(' ')));
    // The colour is set both ways each time: an ordinary message after a failure has to take the
    // application's text colour back from red.
    QPalette palette = lblState_->palette();
    palette.setColor(
        QPalette::WindowText,
        failure_ ? QColor(170, 0, 0) : QApplication::palette().color(QPalette::WindowText));
    lblState_->setPalette(palette);
}

void TapWindow::copySelection() {
    const QList<int> rows = table_->selectedRows();
    // With no rows selected, the clipboard keeps what it holds.
    if (!rows.isEmpty()) QApplication::clipboard()->setText(model_->rowsText(rows));
}

// The stored path can outlast its recording, so it is given out only while the tap records.
QString TapWindow::recordingPath() const {
    return tap_->isRecording() ? recordingPath_ : QString();
}

// Returns the reason for a failure, or an empty string once saved, and shows the same outcome in
// the state line.
QString TapWindow::saveTo(const QString& path) {
    // Asked before anything is written: saving over a file that is being recorded to would spoil
    // the recording.
    if (const QString recorder = recordingGuard_ ? recordingGuard_(path, nullptr) : QString();
        !recorder.isEmpty()) {
        const QString why = NotSavedOverRecording(path, recorder);
        showState(why, true);
        return why;
    }
    tap_->log().flush();  // bytes still arriving are part of what the operator saw
    const QString why = tap_->save(path);
    if (why.isEmpty()) {
        showState(
            QStringLiteral("Saved %1 entries to %2.").arg(tap_->log().entries().size()).arg(path));
    } else {
        showState(why, true);
    }
    return why;
}

// Returns an empty string once recording, otherwise the reason. The button is set in every
// outcome, as this may be called without a click, or after one that has already changed it.
QString TapWindow::recordTo(const QString& path) {
    if (const QString recorder = recordingGuard_ ? recordingGuard_(path, this) : QString();
        !recorder.isEmpty()) {
        const QString why = NotRecordedOverRecording(path, recorder);
        // The refusal comes before the tap is asked to start, so a recording already running goes
        // on and the button must keep showing it.
        cmdRecord_->setChecked(tap_->isRecording());
        showState(why, true);
        return why;
    }
    const QString why = tap_->startRecording(path);
    // Kept only on success, so a path that could not be opened is never given out as the
    // recording's.
    recordingPath_ = why.isEmpty() ? path : QString();
    cmdRecord_->setChecked(why.isEmpty());
    if (why.isEmpty()) {
        showState(QStringLiteral("Recording to %1.").arg(path));
    } else {
        showState(why, true);
    }
    return why;
}

void TapWindow::stopRecording() {
    // Flushed while the recording is still on, so that the last bytes become an entry that reaches
    // the file. The other way round, they would be in the timeline only.
    tap_->log().flush();
    tap_->stopRecording();
    cmdRecord_->setChecked(false);
    showState(QStringLiteral("Recording stopped."));
}

// The button has already changed when this runs, so on is what the operator wants now.
void TapWindow::toggleRecording(bool on) {
    if (!on) {
        stopRecording();
        return;
    }
    const QString path = AskForCaptureFile(this, QStringLiteral("Record the tap to"));
    if (path.isEmpty()) {
        // The click checked the button, but no file was chosen; it is put back so as not to show a
        // recording. This emits no clicked, so the method is not entered again.
        cmdRecord_->setChecked(false);
        return;
    }
    recordTo(path);
}

// Passes on placed_, which applyState sets when it has restored a saved position.
void TapWindow::showBeside(const QWidget& main) {
    ShowBeside(*this, main, placed_);
}

// The checked protocol may have changed while the window was closed, so the caption is renewed.
// The columns are fitted after the base class has handled the event.
void TapWindow::showEvent(QShowEvent* event) {
    open_ = true;
    checkedProtocolChanged();
    QWidget::showEvent(event);
    table_->fitAll();
}

void TapWindow::closeEvent(QCloseEvent* event) {
    open_ = false;  // the tap goes on: closing the window stops nothing
    QWidget::closeEvent(event);
}

// open_ is cleared by a close event alone, so a window hidden in another way is still saved as
// open. The values must stand in the order of State's members, as ReadState's do.
TapWindow::State TapWindow::state() const {
    QStringList names;
    for (const SidePicker* picker : sides_) names << picker->name->text();
    return {saveGeometry(),         open_, table_->columns(),
            table_->sizedColumns(), names, optBridge_->isChecked()};
}

// With nothing saved, it gives a closed window in listening mode, with empty geometry and names,
// which applyState passes over.
TapWindow::State TapWindow::ReadState(QSettings& settings) {
    settings.beginGroup(kGroup);
    State state{settings.value(QStringLiteral("geometry")).toByteArray(),
                settings.value(QStringLiteral("open"), false).toBool(),
                settings.value(QStringLiteral("columns")).toByteArray(),
                settings.value(QStringLiteral("sizedColumns"), 0).toInt(),
                settings.value(QStringLiteral("names")).toStringList(),
                settings.value(QStringLiteral("bridge"), false).toBool()};
    settings.endGroup();
    return state;
}

// Each key must be spelled as in ReadState, or the value comes back as its default at the next
// start.
void TapWindow::WriteState(QSettings& settings, const State& state) {
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("geometry"), state.geometry);
    settings.setValue(QStringLiteral("open"), state.open);
    settings.setValue(QStringLiteral("columns"), state.columns);
    settings.setValue(QStringLiteral("sizedColumns"), state.sizedColumns);
    settings.setValue(QStringLiteral("names"), state.names);
    settings.setValue(QStringLiteral("bridge"), state.bridge);
    settings.endGroup();
}

// Restores everything before it shows the window, so that it opens in its saved place with its
// columns and names. Geometry that is empty or refused leaves placed_ unset.
void TapWindow::applyState(const State& state) {
    if (!state.geometry.isEmpty() && restoreGeometry(state.geometry)) placed_ = true;
    table_->restoreColumns(state.columns, state.sizedColumns);
    for (int side = 0; side < kTapSides && side < state.names.size(); ++side) {
        // The list may be shorter or longer than the number of sides, so both ends are tested
        // above. A blank entry leaves the default name in the box.
        const QString name = state.names[side].trimmed().left(32);
        if (!name.isEmpty()) sides_[static_cast<std::size_t>(side)]->name->setText(name);
    }
    (state.bridge ? optBridge_ : optListen_)->setChecked(true);
    // Last, because show() runs showEvent, which fits the columns restored above.
    if (state.open) show();
}

}  // namespace kvl
