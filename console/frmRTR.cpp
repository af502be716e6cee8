#include "frmRTR.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "AboutBox.h"
#include "ControlBytes.h"
#include "CrosspointModel.h"
#include "CrosspointTestPanel.h"
#include "CrosspointWindow.h"
#include "Dispatch.h"
#include "FlexGrid.h"
#include "FramePanel.h"
#include "FrameReason.h"
#include "Keyboard.h"
#include "LabelValidator.h"
#include "LineLog.h"
#include "LineLogModel.h"
#include "LineLogWindow.h"
#include "LineSettings.h"
#include "NoticeLabel.h"
#include "NumberRange.h"
#include "Poll.h"
#include "PortList.h"
#include "SerialComm.h"
#include "SimulatedLine.h"
#include "SimulatedRouterPanel.h"
#include "StatusRecord.h"
#include "Tap.h"
#include "TapWindow.h"
#include "TextForms.h"
#include "WindowIcon.h"
#include "WrapButton.h"

// The icon lives in a static library: register its resources before first use.
static void InitResources() {
    // The macro declares an external function, so it has to be used outside every namespace; that
    // is why this helper stands before kvl opens.
    Q_INIT_RESOURCE(kvlrtr);
}

namespace kvl {

namespace {

// A twip is 1/1440 inch, so at 96 dots per inch a pixel is 15 twips: 12495 by 11010 twips is 833
// by 734 pixels.
constexpr int kClientWidthTwips = 12495;
constexpr int kClientHeightTwips = 11010;
// The width the operator sees, 581 pixels at 96 dots per inch. It is both what startUp narrows the
// window to and the least width of the client area, so a scroll bar appears as soon as the view
// gets narrower than this.
constexpr int kOuterWidthTwips = 8715;
constexpr int kTimerIntervalMs = 1000;
constexpr int kWaitingCountIntervalMs = 100;
constexpr int kAutoTakeWrapIndex = 64;  // the entry for source 65
constexpr int kGridRowHeightTwips = 240;
// The entry after port 72: a router in this program, for trying the window without hardware.
const QString kSimulatedRouterEntry = QStringLiteral("Simulated router");

const QColor kWindowColour(64, 64, 64);
const QColor kStatusTextColour(0, 255, 255);

// A list of line setting choices: each shows its caption and carries its settings piece.
template <typename Setting>
void FillChoices(QComboBox* list, std::span<const LineChoice<Setting>> choices) {
    // The piece travels as the item's data, apart from the caption: chosenLineSettings joins these
    // pieces into the settings string and SelectChoice finds an entry by them, so a caption can
    // change without touching either.
    for (const LineChoice<Setting>& choice : choices) {
        list->addItem(QLatin1String(choice.caption), QLatin1String(choice.piece));
    }
}

// Selects the entry of the choice that stands for `setting`.
template <typename Setting>
void SelectChoice(QComboBox* list, std::span<const LineChoice<Setting>> choices, Setting setting) {
    // Goes from the setting to its piece and from the piece to the list entry. A setting that no
    // choice stands for leaves the list on its present entry.
    for (const LineChoice<Setting>& choice : choices) {
        if (choice.setting != setting) continue;
        const int index = list->findData(QLatin1String(choice.piece));
        if (index >= 0) list->setCurrentIndex(index);
        return;
    }
}

// Where each protocol box stands: three columns of six, filled a column at a time.
constexpr int kProtocolLefts[] = {120, 1290, 2610};
constexpr int kProtocolTops[] = {210, 480, 750, 1020, 1290, 1560};
// Box ids count from 1, so box 8 gives (8 - 1) / 6 = 1 and (8 - 1) % 6 = 1: second column, second
// row, at left 1290 and top 480.
constexpr int kProtocolRows = static_cast<int>(std::size(kProtocolTops));
static_assert(std::size(kProtocolLefts) * std::size(kProtocolTops) >= kProtocolCount,
              "every protocol box needs a place: add a column to kProtocolLefts");

// Each font is built once and shared, so that its face is looked up once.
const QFont& ControlFont() {
    // Built at the first call rather than when the program loads, because a QFont needs the
    // application object to exist first.
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans Condensed"));
        f.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans"),
                       QStringLiteral("Arial"), QStringLiteral("Sans Serif")});
        f.setPointSizeF(8);
        return f;
    }();
    return font;
}

// Stands in for the OEM "Terminal" font: monospaced, with the code page 437 glyphs.
const QFont& TerminalFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"),
                       QStringLiteral("Courier New"), QStringLiteral("Monospace")});
        // The hint steers Qt's choice of a substitute when none of the families above is
        // installed.
        f.setStyleHint(QFont::Monospace);
        f.setPointSize(7);  // the 6-point raster face reads like a 7-point outline font
        f.setBold(true);
        return f;
    }();
    return font;
}

// Shared by portOpened and reportOpenFailure: whichever way Apply ends, the operator is told why
// Auto Take went off.
QString AutoTakeStoppedByApply() {
    return QStringLiteral("Auto Take stopped by Apply. Check Auto Take to start it again.");
}

}  // namespace

frmRTR::frmRTR(PortResolver resolver, QWidget* parent, PortLister lister, bool recentPortsSaved)
    : QMainWindow(parent),
      twips_(QGuiApplication::primaryScreen()
                 ? QGuiApplication::primaryScreen()->logicalDotsPerInchX()
                 : 96.0) {
    InitResources();
    portLister_ = lister;
    recentPortsSaved_ = recentPortsSaved;
    Comm = new SerialComm(std::move(resolver), this);
    lineLog_ = new LineLog(this);
    Comm->setLineLog(lineLog_);
    crosspoints_ = new CrosspointModel(this);
    connect(lineLog_, &LineLog::entryAdded, this, &frmRTR::feedCrosspoints);
    buildControls();
    portList_ = new PortList(
        cmbPort, [this](int port) { return Comm->deviceOf(port); }, std::move(lister),
        recentPortsSaved, this);
    connect(portList_, &PortList::defaultSettingsChosen, this, &frmRTR::showLineSettings);
    connect(portList_, &PortList::protocolChosen, this, &frmRTR::selectProtocol);
    connect(portList_, &PortList::portsFileProblems, this, &frmRTR::showNotice);
    startUp();

    showStartNotice();
    // A busy line reads hundreds of chunks a second; the count follows at most ten times a
    // second, at once for the first chunk after a quiet spell.
    waitingShown_ = new QTimer(this);
    waitingShown_->setSingleShot(true);
    waitingShown_->setInterval(kWaitingCountIntervalMs);
    connect(waitingShown_, &QTimer::timeout, this, [this] {
        if (waitingStale_) showWaitingCount();
    });
    connect(Comm, &SerialComm::bytesArrived, this, [this] {
        // The poll and the crosspoint test take what comes; nothing waits for Get.
        if (pollRunning() || crosspointTestRunning()) return;
        if (waitingShown_->isActive()) {
            waitingStale_ = true;
            return;
        }
        showWaitingCount();
        waitingShown_->start();
    });
    connect(Comm, &SerialComm::opened, this, &frmRTR::portOpened);
    connect(Comm, &SerialComm::openFailed, this, [this](const SerialError& error) {
        if (opening_.started) reportOpenFailure(error);
    });
    // Port Status and the commands follow the port at once; the one-second tick stays for
    // Auto Take and as the designed refresh.
    connect(Comm, &SerialComm::stateChanged, this, &frmRTR::showPortState);
    connect(Comm, &SerialComm::portLost, this, [this](const QString& description) {
        const QString reopen = QStringLiteral(" Press Apply to open it again once it is back.");
        if (stopAutoTake()) {
            showNotice(QStringLiteral("Auto Take stopped. ") + description + reopen +
                       QStringLiteral(" Check Auto Take to start it again."));
        } else {
            showNotice(description + reopen);
        }
    });

    timePort = new QTimer(this);
    timePort->setObjectName(QStringLiteral("timePort"));
    timePort->setInterval(kTimerIntervalMs);
    connect(timePort, &QTimer::timeout, this, &frmRTR::timePortTick);
    timePort->start();

    timeAuto = new QTimer(this);
    timeAuto->setObjectName(QStringLiteral("timeAuto"));
    timeAuto->setInterval(kTimerIntervalMs);
    connect(timeAuto, &QTimer::timeout, this, &frmRTR::timeAutoTick);
    timeAuto->start();
}

frmRTR::~frmRTR() {
    // The crosspoint view holds references into this window's members (the crosspoint model,
    // the poll, the simulated router, which its settings change when a box loses the focus as
    // the view closes): it goes first, while they are whole, not with the children after them.
    delete crosspointWindow_;
}

bool frmRTR::pollRunning() const {
    return poll_ && poll_->running();
}

void frmRTR::buildControls() {
    setObjectName(QStringLiteral("frmRTR"));
    setWindowTitle(QStringLiteral("Karvell (KVL) Router Protocol Test Program"));
    setWindowIcon(WindowIcon());
    setFont(ControlFont());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    QPalette windowPalette = client->palette();
    windowPalette.setColor(QPalette::Window, kWindowColour);
    client->setPalette(windowPalette);
    client->setAutoFillBackground(true);
    // The designed layout in a scroll area: at the designed size it fills the window and no
    // scroll bar shows; a window the screen cannot hold scrolls it, the status line below it
    // staying in view, and Tab scrolls to the control it reaches.
    client->setMinimumSize(twips_.px(kOuterWidthTwips), twips_.px(kClientHeightTwips));
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("clientScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    scroller->setWidget(client);
    setCentralWidget(scroller);
    // Whatever brings a control the focus (Tab, a shortcut, a click at the edge) scrolls it
    // into view.
    connect(qApp, &QApplication::focusChanged, scroller,
            [scroller, client](QWidget*, QWidget* now) {
                if (now && client->isAncestorOf(now)) scroller->ensureWidgetVisible(now, 4, 4);
            });

    // Frames keep the standard face colour (set explicitly, or they would inherit the grey).
    QPalette framePalette = client->palette();
    framePalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    auto frame = [&](QWidget* parent, const char* name, const QString& caption, Place place) {
        auto* box = new QGroupBox(caption, parent);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(twips_.rect(place));
        if (parent == client) {  // top-level frames keep the standard face on the dark window
            box->setPalette(framePalette);
            box->setAutoFillBackground(true);
        }
        return box;
    };
    auto place = [&](auto* widget, const char* name, Place p) {
        widget->setObjectName(QLatin1String(name));
        widget->setGeometry(twips_.rect(p));
        return widget;
    };
    auto list = [&](QWidget* parent, const char* name, Place p) {
        return place(new QComboBox(parent), name, p);
    };
    auto button = [&](QWidget* parent, const char* name, const QString& caption, Place p) {
        return place(new WrapButton(caption, parent), name, p);
    };
    auto command = [&](QWidget* parent, const char* name, const QString& caption, Place p) {
        return place(new CommandButton(caption, parent), name, p);
    };
    auto label = [&](QWidget* parent, const char* name, Place p) {
        auto* l = place(new QLabel(parent), name, p);
        l->setTextFormat(Qt::PlainText);  // frames hold "<" and "&": never rich text
        return l;
    };
    auto check = [&](QWidget* parent, const QString& name, const QString& caption, Place p) {
        auto* box = new QCheckBox(caption, parent);
        box->setObjectName(name);
        box->setGeometry(twips_.rect(p));
        return box;
    };

    // clang-format off
    //                  parent   control      caption                            left  top   width height
    Frame1  = frame(client,  "Frame1",  "Protocol",                           {210,  90,   4005, 1995});
    Frame2  = frame(client,  "Frame2",  "Communication Port Settings",        {4290, 90,   4185, 2415});
    Frame13 = frame(Frame2,  "Frame13", "Comm Port",                          {90,   240,  1065, 675});
    cmbPort = place(new PortBox(Frame13), "cmbPort",                          {180,  240,  735,  315});
    Frame14 = frame(Frame2,  "Frame14", "Baud Rate",                          {1200, 240,  1065, 675});
    cmbRate = list(Frame14,  "cmbRate",                                       {90,   210,  915,  315});
    Frame17 = frame(Frame2,  "Frame17", "Parity",                             {2310, 240,  1065, 675});
    cmbParity = list(Frame17, "cmbParity",                                    {120,  210,  795,  315});
    Frame15 = frame(Frame2,  "Frame15", "Byte Size",                          {120,  930,  1065, 675});
    cmbSize = list(Frame15,  "cmbSize",                                       {150,  210,  825,  315});
    Frame16 = frame(Frame2,  "Frame16", "Stop Bits",                          {1230, 930,  1065, 675});
    cmbStop = list(Frame16,  "cmbStop",                                       {150,  210,  795,  315});
    cmdPort = button(Frame2, "cmdPort", "Apply",                              {2340, 1020, 1005, 555});
    Frame19 = frame(Frame2,  "Frame19", "Port Status",                        {90,   1590, 2205, 645});
    lblPort = label(Frame19, "lblPort",                                       {180,  240,  1725, 315});
    Frame3  = frame(client,  "Frame3",  "Data ",                              {210,  2550, 8265, 2835});
    Frame4  = frame(Frame3,  "Frame4",  "Transmit",                           {120,  180,  7995, 1155});
    lblTX   = label(Frame4,  "lblTX",                                         {120,  180,  7335, 345});
    lblTXHex = label(Frame4, "lblTXHex",                                      {120,  570,  7305, 405});
    lblTXMore = label(Frame4, "lblTXMore",                                    {7440, 570,  480,  405});
    Frame18 = frame(Frame3,  "Frame18", "Receive",                            {120,  1350, 7995, 1395});
    lblRX   = label(Frame18, "lblRX",                                         {120,  270,  7335, 315});
    lblRXHex = label(Frame18, "lblRXHex",                                     {120,  600,  7305, 435});
    lblRXMore = label(Frame18, "lblRXMore",                                   {7440, 600,  480,  435});
    cmdClear = button(Frame18, "cmdClear", "Clear",                           {210,  1020, 1725, 315});
    cmdGet  = button(Frame18, "cmdGet", "Get",                                {1980, 1020, 1725, 315});
    txtRX   = place(new QLineEdit(Frame18), "txtRX",                          {3810, 1020, 3855, 285});
    Frame5  = frame(client,  "Frame5",  "Router Commands",                    {210,  5490, 8265, 3135});
    Frame6  = frame(Frame5,  "Frame6",  "Source",                             {180,  210,  2595, 2805});
    Frame21 = frame(Frame6,  "Frame21", "Input",                              {150,  240,  2295, 675});
    cmbSRC  = list(Frame21,  "cmbSRC",                                        {570,  240,  1185, 315});
    Frame20 = frame(Frame6,  "Frame20", "Label",                              {150,  960,  2295, 705});
    txtSRC  = place(new QLineEdit(Frame20), "txtSRC",                         {510,  240,  1275, 315});
    Frame9  = frame(Frame6,  "Frame9",  "Levels",                             {150,  1680, 2295, 975});
    Frame7  = frame(Frame5,  "Frame7",  "Destination",                        {2940, 210,  2805, 1875});
    Frame23 = frame(Frame7,  "Frame23", "Output",                             {180,  270,  2295, 675});
    cmbDES  = list(Frame23,  "cmbDES",                                        {570,  240,  1185, 315});
    Frame22 = frame(Frame7,  "Frame22", "Label",                              {180,  990,  2295, 705});
    txtDES  = place(new QLineEdit(Frame22), "txtDES",                         {510,  240,  1275, 315});
    Frame24 = frame(Frame5,  "Frame24", "Matrix",                             {2880, 2550, 2895, 465});
    Command1 = button(Frame5, "Command1", "Ack",                              {3570, 2130, 1485, 435});
    Frame8  = frame(Frame5,  "Frame8",  "Action",                             {5910, 210,  1875, 2745});
    cmdTake = command(Frame8, "cmdTake", "Take",                               {180,  300,  1485, 435});
    chkAuto = check(Frame8,  "chkAuto", "Auto Take",                          {390,  930,  1275, 315});
    cmdLock = command(Frame8, "cmdLock", "Lock / Protect Destination",         {90,   1350, 1635, 585});
    cmdUnlock = command(Frame8, "cmdUnlock", "UnLock / UnProtect Destination", {90,   2040, 1635, 585});
    Frame10 = frame(client,  "Frame10", "Router Responces",                   {210,  8790, 8265, 2055});
    Frame11 = frame(Frame10, "Frame11", "Current Sources In Destination Above", {270, 300, 4725, 1605});
    Grid    = place(new FlexGrid(9, 4, Frame11), "Grid",                      {240,  300,  4215, 1095});
    Frame12 = frame(Frame10, "Frame12", "Action",                             {5790, 300,  1875, 1575});
    cmdQuery = command(Frame12, "cmdQuery", "Query",                           {240,  300,  1485, 435});
    cmdDecode = button(Frame12, "cmdDecode", "Decode",                        {240,  960,  1485, 435});
    // clang-format on

    for (int id = 1; id <= kProtocolCount; ++id) {
        const ProtocolInfo& info = *FindProtocol(ProtocolOfBox(id));
        const int column = (id - 1) / kProtocolRows;
        const int row = (id - 1) % kProtocolRows;
        const int width = info.id == ProtocolId::Quartz ? 1365 : 1335;
        chkPro[id] = check(Frame1, QStringLiteral("chkPro%1").arg(id),
                           QString::fromUtf8(info.caption.data(), info.caption.size()),
                           {kProtocolLefts[column], kProtocolTops[row], width, 255});
        chkPro[id]->setToolTip(QString::fromUtf8(info.toolTip.data(), info.toolTip.size()));
        chkPro[id]->setEnabled(info.selectable);
        chkPro[id]->installEventFilter(this);
    }
    chkPro[1]->setChecked(true);

    constexpr int kLevelLefts[] = {210, 630, 1080, 1500};
    for (int i = 1; i <= 8; ++i) {
        chkLevel[i] = check(Frame9, QStringLiteral("chkLevel%1").arg(i), QString::number(i),
                            {kLevelLefts[(i - 1) % 4], i <= 4 ? 330 : 570, 435, 195});
        chkLevel[i]->setChecked(i <= 3);
    }
    constexpr int kMatrixLefts[] = {150, 1020, 1980};
    for (int i = 0; i <= 2; ++i) {
        chkMatrix[i] = check(Frame24, QStringLiteral("chkMatrix%1").arg(i), QString::number(i),
                             {kMatrixLefts[i], 180, 705, 195});
    }
    chkMatrix[0]->setChecked(true);

    FillChoices(cmbRate, BaudRateChoices());
    FillChoices(cmbParity, ParityChoices());
    FillChoices(cmbSize, ByteSizeChoices());
    FillChoices(cmbStop, StopBitChoices());

    QPalette statusPalette = lblPort->palette();
    statusPalette.setColor(QPalette::Window, Qt::black);
    statusPalette.setColor(QPalette::WindowText, kStatusTextColour);
    lblPort->setPalette(statusPalette);
    lblPort->setAutoFillBackground(true);
    lblPort->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblPort->setAlignment(Qt::AlignCenter);

    for (QLabel* glyphs : {lblTX, lblRX}) glyphs->setFont(TerminalFont());
    txtRX->setFont(TerminalFont());
    for (QLabel* dump : {lblTXHex, lblRXHex}) {
        dump->setWordWrap(true);
        dump->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    transmitPanel_ = new FramePanel(lblTX, lblTXHex, lblTXMore, this);
    receivePanel_ = new FramePanel(lblRX, lblRXHex, lblRXMore, this);
    PaintOnlyWhatShows(*lblRXMore, {txtRX});
    for (QLineEdit* labelBox : {txtSRC, txtDES}) {
        labelBox->setMaxLength(static_cast<int>(CommandRecord::kLabelBoxLength));
        labelBox->setValidator(new LabelValidator(labelBox));
    }

    chkAuto->setEnabled(false);
    for (QPushButton* b : {cmdLock, cmdUnlock, cmdQuery, cmdGet, cmdClear, cmdDecode}) {
        b->setEnabled(false);
    }

    connect(cmdTake, &QPushButton::clicked, this,
            [this] { runCommand(Operation::Take, QStringLiteral("Take")); });
    connect(cmdLock, &QPushButton::clicked, this,
            [this] { runCommand(Operation::Lock, QStringLiteral("Lock")); });
    connect(cmdUnlock, &QPushButton::clicked, this,
            [this] { runCommand(Operation::Unlock, QStringLiteral("Unlock")); });
    connect(cmdQuery, &QPushButton::clicked, this,
            [this] { runCommand(Operation::Query, QStringLiteral("Query")); });
    connect(cmdPort, &QPushButton::clicked, this, &frmRTR::applyPortSettings);
    connect(cmdGet, &QPushButton::clicked, this, &frmRTR::getReceived);
    connect(cmdClear, &QPushButton::clicked, this, &frmRTR::clearReceived);
    connect(Command1, &QPushButton::clicked, this, &frmRTR::sendAck);
    connect(cmdDecode, &QPushButton::clicked, this, &frmRTR::decodeResponse);

    statusBar()->setObjectName(QStringLiteral("statusBar"));
    statusBar()->setSizeGripEnabled(false);
    buildStatusLine();
    buildLineLog();
    buildCrosspointButton();
    buildTap();
    setUpKeyboard();
    // The designed client area, with the status line for notices below it.
    resize(twips_.px(kClientWidthTwips),
           twips_.px(kClientHeightTwips) + statusBar()->sizeHint().height());
}

// `available` is the usable area of the screen and `frame` the borders and title bar around the
// window. For a screen of 1366 by 728 and a 30-pixel title bar, the room is 1366 by 698; a window
// of 581 by 760 becomes 698 high and, with a 16-pixel scroll bar, 597 wide. A window that already
// fits is neither resized nor moved.
void frmRTR::fitOnScreen(const QRect& available, const QMargins& frame) {
    const QSize room = available.size().shrunkBy(frame);
    QSize size = this->size();
    if (size.width() <= room.width() && size.height() <= room.height()) return;
    // The scroll bar takes its room beside the layout rather than from it.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    if (size.height() > room.height()) {
        size.setHeight(room.height());
        size.rwidth() += bar;
    }
    // Tested after the height, because the vertical bar added above may be what makes the window
    // too wide. The horizontal bar then needs height, which is capped at the room again. Both
    // sides therefore end within the room, so the upper bounds given to std::clamp below are not
    // less than the lower ones, as it requires.
    if (size.width() > room.width()) {
        size.setWidth(room.width());
        size.setHeight(std::min(size.height() + bar, room.height()));
    }
    resize(size);
    // Whole on the screen, title bar included.
    const QSize outer = size.grownBy(frame);
    move(std::clamp(x(), available.left(), available.right() + 1 - outer.width()),
         std::clamp(y(), available.top(), available.bottom() + 1 - outer.height()));
}

void frmRTR::buildStatusLine() {
    // The notice is a permanent, stretching field that mirrors the status bar's message, so
    // every showMessage() is elided to fit and kept whole in the tool tip.
    notice_ = new NoticeLabel(statusBar());
    notice_->setObjectName(QStringLiteral("lblNotice"));
    statusBar()->addPermanentWidget(notice_, 1);
    // Through this signal the label also empties when the message is cleared, so showNotice and
    // clearMessage need no knowledge of it.
    connect(statusBar(), &QStatusBar::messageChanged, notice_, &NoticeLabel::setFullText);

    lblWaiting = new QLabel(statusBar());
    lblWaiting->setObjectName(QStringLiteral("lblWaiting"));
    lblWaiting->setTextFormat(Qt::PlainText);
    lblWaiting->hide();
    // Of one size, wide enough for the most that can wait: a new count repaints the label
    // alone and never lays the status line out again.
    lblWaiting->setText(
        QStringLiteral("%1 bytes waiting for Get").arg(2 * SerialComm::kDefaultReceiveLimit));
    // Measured while the longest text is still in the label; cleared first, it would be fixed at
    // the size of an empty one.
    lblWaiting->setFixedSize(lblWaiting->sizeHint());
    // Opaque, so that a new count does not paint the status line under it, message and all.
    lblWaiting->setAutoFillBackground(true);
    lblWaiting->clear();
    statusBar()->addPermanentWidget(lblWaiting);

    cmdAbout = new QToolButton(statusBar());
    cmdAbout->setObjectName(QStringLiteral("cmdAbout"));
    cmdAbout->setText(QStringLiteral("About"));
    cmdAbout->setAutoRaise(true);
    connect(cmdAbout, &QToolButton::clicked, this, [this] { ShowAboutBox(this); });
    statusBar()->addPermanentWidget(cmdAbout);
}

void frmRTR::buildLineLog() {
    cmdLineLog = new QToolButton(statusBar());
    cmdLineLog->setObjectName(QStringLiteral("cmdLineLog"));
    cmdLineLog->setText(QStringLiteral("Line Log"));
    cmdLineLog->setAutoRaise(true);
    connect(cmdLineLog, &QToolButton::clicked, this, &frmRTR::showLineLog);
    statusBar()->addPermanentWidget(cmdLineLog);
    GiveShortcut(cmdLineLog, QKeySequence(Qt::CTRL | Qt::Key_L),
                 QStringLiteral("Line Log: every frame sent and received"));
}

void frmRTR::buildCrosspointButton() {
    cmdCrosspoints = new QToolButton(statusBar());
    cmdCrosspoints->setObjectName(QStringLiteral("cmdCrosspoints"));
    cmdCrosspoints->setText(QStringLiteral("Crosspoints"));
    cmdCrosspoints->setAutoRaise(true);
    connect(cmdCrosspoints, &QToolButton::clicked, this, &frmRTR::showCrosspoints);
    statusBar()->addPermanentWidget(cmdCrosspoints);
    GiveShortcut(cmdCrosspoints, QKeySequence(Qt::CTRL | Qt::Key_M),
                 QStringLiteral("Crosspoints: the router's state at a glance, and Poll"));
}

CrosspointWindow& frmRTR::crosspointWindow() {
    if (!crosspointWindow_) {
        poll_ = std::make_unique<StatusPoll>(*Comm, *crosspoints_);
        poll_->setGuard([this](ProtocolId protocol) { return pollRefusal(protocol); });
        connect(poll_.get(), &StatusPoll::finished, this, [this] { showWaitingCount(); });
        crosspointWindow_ = new CrosspointWindow(*crosspoints_, *poll_, this);
        connect(crosspointWindow_, &CrosspointWindow::notice, this, &frmRTR::showNotice);
        crosspointWindow_->addPanel(new SimulatedRouterPanel(*this),
                                    QStringLiteral("Simulated router"));
        CrosspointWindow::State kept = crosspointKept_;
        kept.open = false;
        crosspointWindow_->applyState(kept);
        crosspointWindow_->setLineState(protocolId(), Comm->isOpen());
        auto* test = new CrosspointTestPanel(*this);
        crosspointWindow_->addPanel(test, QStringLiteral("Crosspoint test"));
        // Poll and the test would take each other's answers: Poll waits while the test runs.
        connect(test, &CrosspointTestPanel::stateChanged, crosspointWindow_, [this, test] {
            const bool testing = test->run() && test->run()->running();
            if (!testing) followProtocolOnSimulatedRouter(protocolId());
            crosspointWindow_->setLineBusy(
                testing ? QStringLiteral("The crosspoint test is using the line: Poll waits "
                                         "until it ends")
                        : QString());
            if (!testing) showWaitingCount();
            if (!testing && closingAfterTest_) {
                closingAfterTest_ = false;
                QTimer::singleShot(0, this, &QWidget::close);
            }
        });
    }
    return *crosspointWindow_;
}

void frmRTR::showCrosspoints() {
    CrosspointWindow& view = crosspointWindow();
    view.showBeside(*this);  // the main window's layout stays as designed
    view.raise();
    view.activateWindow();
}

QString frmRTR::pollRefusal(ProtocolId pollProtocol) const {
    if (const QString mismatch = portMismatch(); !mismatch.isEmpty()) return mismatch;
    if (crosspointTestRunning()) {
        return QStringLiteral("the crosspoint test is switching the router on this port.");
    }
    const ProtocolId shown = protocolId();
    if (shown != pollProtocol) {
        auto caption = [](ProtocolId id) {
            const ProtocolInfo* info = FindProtocol(id);
            return info ? QString::fromUtf8(info->caption.data(),
                                            static_cast<qsizetype>(info->caption.size()))
                        : QStringLiteral("no protocol");
        };
        return QStringLiteral("the protocol box shows %1, not the %2 the poll started on.")
            .arg(caption(shown), caption(pollProtocol));
    }
    return {};
}

void frmRTR::feedCrosspoints(const LineEntry& entry) {
    if (entry.direction == LineDirection::Sent) {
        if (entry.protocol != ProtocolId::None) {
            crosspoints_->applyBytes(entry.protocol, entry.bytes, Knowledge::Sent, entry.timeUs);
        }
        return;
    }
    if (pollRunning()) return;  // the poll reads its own answers
    const ProtocolId protocol = protocolId();
    if (!HasDecoder(protocol)) return;  // only a status answer tells a router's state
    if (!answerReader_ || answerReaderProtocol_ != protocol) {
        answerReader_ = std::make_unique<FrameReader>(*FramesOf(protocol));
        answerReaderProtocol_ = protocol;
    }
    std::vector<ReadFrame> frames;
    answerReader_->feed(entry.bytes, frames);
    for (const ReadFrame& frame : frames) {
        if (frame.op == FrameOp::Status) {
            crosspoints_->applyFrame(protocol, frame, Knowledge::Router, entry.timeUs);
        }
    }
}

LineLogWindow& frmRTR::lineLogWindow() {
    if (!lineLogWindow_) {
        lineLogWindow_ = new LineLogWindow(*lineLog_, this);
        lineLogWindow_->model().setProtocolSource([this] { return protocolId(); });
        lineLogWindow_->setByteSender(
            [this](const ByteString& bytes) { return sendTypedBytes(bytes); });
        // Queued: a recording that fails on a Take must not be wiped by the Take's own success.
        connect(lineLogWindow_, &LineLogWindow::notice, this, &frmRTR::showNotice,
                Qt::QueuedConnection);
        lineLogWindow_->setRecordingGuard([this](const QString& path, const QWidget* leftOut) {
            return recorderOf(path, leftOut);
        });
        LineLogWindow::State kept = lineLogKept_;
        kept.open = false;
        lineLogWindow_->applyState(kept);
    }
    return *lineLogWindow_;
}

void frmRTR::restoreLineLogState(QSettings& settings) {
    LineLogWindow::State state = LineLogWindow::ReadState(settings);
    lineLogKept_ = state;
    keptOpen_.lineLog = std::exchange(state.open, false);
    if (lineLogWindow_ || keptOpen_.lineLog) lineLogWindow().applyState(state);
    // The crosspoint view is kept alike, beside the log.
    CrosspointWindow::State crosspoints = CrosspointWindow::ReadState(settings);
    crosspointKept_ = crosspoints;
    keptOpen_.crosspoints = std::exchange(crosspoints.open, false);
    if (crosspointWindow_ || keptOpen_.crosspoints) crosspointWindow().applyState(crosspoints);
    if (isVisible()) showKeptOpen();
}

void frmRTR::showKeptOpen() {
    const CompanionsOpen open = std::exchange(keptOpen_, {});
    if (open.lineLog) lineLogWindow().show();
    if (open.tap) tapWindow().show();
    if (open.crosspoints) crosspointWindow().show();
}

void frmRTR::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    companionsAtClose_.reset();  // shown again: the companions are the operator's once more
    // A companion window shown before this one is placed would have it placed by its client
    // area, the title bar above the screen: those kept open show once it is on the screen.
    if (keptOpen_.lineLog || keptOpen_.tap || keptOpen_.crosspoints) {
        QTimer::singleShot(0, this, &frmRTR::showKeptOpen);
    }
}

void frmRTR::saveLineLogState(QSettings& settings) const {
    LineLogWindow::State kept = lineLogKept_;
    kept.open = false;  // a log not made this run was not open
    LineLogWindow::State log = lineLogWindow_ ? lineLogWindow_->state() : kept;
    if (companionsAtClose_) log.open = companionsAtClose_->lineLog;
    LineLogWindow::WriteState(settings, log);
    CrosspointWindow::State crosspointsKept = crosspointKept_;
    crosspointsKept.open = false;
    CrosspointWindow::State view = crosspointWindow_ ? crosspointWindow_->state() : crosspointsKept;
    if (companionsAtClose_) view.open = companionsAtClose_->crosspoints;
    CrosspointWindow::WriteState(settings, view);
}

void frmRTR::showLineLog() {
    LineLogWindow& log = lineLogWindow();
    log.showBeside(*this);  // the main window's layout stays as designed
    log.raise();
    // A log that is already open may lie behind other windows, and showing it again would not
    // bring it forward or give it the keyboard.
    log.activateWindow();
}

void frmRTR::buildTap() {
    cmdTap = new QToolButton(statusBar());
    cmdTap->setObjectName(QStringLiteral("cmdTap"));
    cmdTap->setText(QStringLiteral("Tap"));
    cmdTap->setAutoRaise(true);
    connect(cmdTap, &QToolButton::clicked, this, &frmRTR::showTap);
    statusBar()->addPermanentWidget(cmdTap);
    GiveShortcut(cmdTap, QKeySequence(Qt::CTRL | Qt::Key_T),
                 QStringLiteral("Tap: listen in between a control system and a router"));
}

TapWindow& frmRTR::tapWindow() {
    if (!tapWindow_) {
        tapWindow_ = new TapWindow([this](int port) { return Comm->deviceOf(port); }, portLister_,
                                   recentPortsSaved_, this);
        tapWindow_->setCheckedProtocolSource([this] { return protocolId(); });
        tapWindow_->startOffPort(cmbPort->currentData(kPortKeyRole).toString());
        // Every frame the tap reads, either way, is news of the router's crosspoints.
        connect(&tapWindow_->tap(), &Tap::entryRead, this,
                [this](const LineEntry&, const TapReading& reading) {
                    const ProtocolId protocol = tapWindow_->tap().options().protocol;
                    for (const TapFrame& seen : reading.frames) {
                        crosspoints_->seenOnTap(protocol, seen.frame, seen.firstUs);
                    }
                });
        for (int side = 0; side < kTapSides; ++side) {
            tapWindow_->showLineSettings(side, chosenLineSettings());
        }
        tapWindow_->setPortHolder([this](const QString& device) {
            if (!(Comm->isOpen() || Comm->isOpening()) || !SameDevice(device, Comm->device())) {
                return QString();
            }
            return QStringLiteral(
                       "%1 is the main window's open port, and a port opens in one place at a "
                       "time: choose another port for this side, or Apply another port in the "
                       "main window, then press Start.")
                .arg(device);
        });
        connect(tapWindow_, &TapWindow::notice, this, &frmRTR::showNotice, Qt::QueuedConnection);
        tapWindow_->setRecordingGuard([this](const QString& path, const QWidget* leftOut) {
            return recorderOf(path, leftOut);
        });
        TapWindow::State kept = tapKept_;
        kept.open = false;
        tapWindow_->applyState(kept);
    }
    return *tapWindow_;
}

QString frmRTR::recorderOf(const QString& path, const QWidget* leftOut) const {
    // SameDevice: the same text, or one file by two names (a link to it).
    if (lineLogWindow_ && lineLogWindow_ != leftOut &&
        SameDevice(path, lineLogWindow_->recordingPath())) {
        return QStringLiteral("the Line Log");
    }
    if (tapWindow_ && tapWindow_ != leftOut && SameDevice(path, tapWindow_->recordingPath())) {
        return QStringLiteral("the Tap window");
    }
    return {};
}

QString frmRTR::tapSideHolding(const QString& device) const {
    if (!tapWindow_ || tapWindow_->tap().state() == TapState::Stopped) return {};
    for (int side = 0; side < kTapSides; ++side) {
        if (SameDevice(device, tapWindow_->tap().port(side).device())) {
            return tapWindow_->tap().options().sides[static_cast<std::size_t>(side)].name;
        }
    }
    return {};
}

void frmRTR::restoreTapState(QSettings& settings) {
    TapWindow::State state = TapWindow::ReadState(settings);
    tapKept_ = state;
    keptOpen_.tap = std::exchange(state.open, false);
    if (tapWindow_ || keptOpen_.tap) tapWindow().applyState(state);
    if (isVisible()) showKeptOpen();
}

void frmRTR::saveTapState(QSettings& settings) const {
    TapWindow::State kept = tapKept_;
    kept.open = false;  // a Tap window not made this run was not open
    TapWindow::State tap = tapWindow_ ? tapWindow_->state() : kept;
    if (companionsAtClose_) tap.open = companionsAtClose_->tap;
    TapWindow::WriteState(settings, tap);
}

void frmRTR::showTap() {
    TapWindow& tap = tapWindow();
    tap.showBeside(*this);  // the main window's layout stays as designed
    tap.raise();
    tap.activateWindow();
}

void frmRTR::setUpKeyboard() {
    // Alt with the command's letter, Shift for the second of a pair. Alt, because no text
    // box on any platform edits with it: Ctrl+K or Ctrl+D in a label box is an editing key
    // on X11 and must never Lock or Decode instead.
    GiveShortcut(cmdPort, QKeySequence(Qt::ALT | Qt::Key_A),
                 QStringLiteral("Apply: open the port"));
    GiveShortcut(cmdTake, QKeySequence(Qt::ALT | Qt::Key_T), QStringLiteral("Take"));
    GiveShortcut(chkAuto, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_T),
                 QStringLiteral("Auto Take on or off"));
    GiveShortcut(cmdLock, QKeySequence(Qt::ALT | Qt::Key_L), QStringLiteral("Lock"));
    GiveShortcut(cmdUnlock, QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_L),
                 QStringLiteral("Unlock"));
    GiveShortcut(cmdQuery, QKeySequence(Qt::ALT | Qt::Key_Q), QStringLiteral("Query"));
    GiveShortcut(cmdGet, QKeySequence(Qt::ALT | Qt::Key_G),
                 QStringLiteral("Get what the router sent"));
    GiveShortcut(cmdClear, QKeySequence(Qt::ALT | Qt::Key_C),
                 QStringLiteral("Clear what waits unread"));
    GiveShortcut(cmdDecode, QKeySequence(Qt::ALT | Qt::Key_D), QStringLiteral("Decode"));
    GiveShortcut(Command1, QKeySequence(Qt::ALT | Qt::Key_K), QStringLiteral("Ack: send DLE ACK"));
    GiveShortcut(cmdAbout, QKeySequence(Qt::Key_F1), QStringLiteral("About this program"));

    // Top left to bottom right: frame by frame, and column by column inside a frame.
    std::vector<QWidget*> order(chkPro.begin() + 1, chkPro.end());
    order.insert(order.end(), {cmbPort, cmbRate, cmbParity, cmbSize, cmbStop, cmdPort, lblTX,
                               lblTXHex, lblRX, lblRXHex, cmdClear, cmdGet, txtRX, cmbSRC, txtSRC});
    order.insert(order.end(), chkLevel.begin() + 1, chkLevel.end());
    order.insert(order.end(), {cmbDES, txtDES, Command1});
    order.insert(order.end(), chkMatrix.begin(), chkMatrix.end());
    order.insert(order.end(), {cmdTake, chkAuto, cmdLock, cmdUnlock, cmdQuery, cmdDecode, cmdAbout,
                               cmdLineLog, cmdCrosspoints, cmdTap});
    ChainTabOrder(order);
}

void frmRTR::showPortClosedNotice() {
    if (simulatedRouterSelected()) {
        // The device path exists from the first Apply on, when simulatedRouterDevice makes the
        // line; until then the notice has to do without it.
        showNotice(simulatedLine_
                       ? QStringLiteral("The simulated router (%1) is closed. Press Apply to "
                                        "open it.")
                             .arg(simulatedLine_->devicePath())
                       : QStringLiteral("The simulated router is closed. Press Apply to open "
                                        "it."));
        return;
    }
    const PortEntry* entry = portList_->current();
    // With no entry selected there is nothing to name, so the message that stands is left alone.
    if (!entry) return;
    const QString name =
        entry->number > 0 ? QStringLiteral("Port %1 (%2)").arg(entry->number).arg(entry->device)
        : entry->name.isEmpty() ? entry->device
                                : QStringLiteral("%1 (%2)").arg(entry->name, entry->device);
    showNotice(QStringLiteral("%1 is closed. Press Apply to open it.").arg(name));
}

// Joins the four pieces with commas in the order rate, parity, byte size, stop bits. The string
// goes to Comm as it is and is kept in appliedSettings_, so comparing two strings is enough to see
// whether a list was changed since Apply. A change to the order or the pieces affects both uses.
QString frmRTR::chosenLineSettings() const {
    QStringList pieces;
    for (QComboBox* list : {cmbRate, cmbParity, cmbSize, cmbStop}) {
        pieces << list->currentData().toString();
    }
    return pieces.join(QLatin1Char(','));
}

// Names the port for the middle of a sentence: its own name first, then its number with the
// device, then the bare device. When the box has no entry behind it, its text has to do.
QString frmRTR::chosenPortName() const {
    if (simulatedRouterSelected()) return QStringLiteral("the simulated router");
    const PortEntry* entry = portList_->current();
    if (!entry) return cmbPort->currentText();
    if (!entry->name.isEmpty()) return entry->name;
    if (entry->number > 0)
        return QStringLiteral("port %1 (%2)").arg(entry->number).arg(entry->device);
    return entry->device;
}

// An empty result means that sending may go on. A closed port also gives an empty result, since
// there is no open port to differ from; the callers meet that case later, as an error from Comm or
// by asking isOpen themselves.
QString frmRTR::portMismatch() const {
    if (!Comm->isOpen() || appliedPortKey_.isEmpty()) return {};
    const QString openName = Comm->portName();
    // Compares the entry's key and not the text shown, so the test does not depend on how the list
    // words its entries. The port comes before the line settings, so the operator reads about one
    // difference at a time.
    if (cmbPort->currentData(kPortKeyRole).toString() != appliedPortKey_) {
        return QStringLiteral("Comm Port shows %1, but %2 is open: press Apply to switch.")
            .arg(chosenPortName(), openName);
    }
    const QString chosen = chosenLineSettings();
    if (chosen != appliedSettings_) {
        return QStringLiteral(
                   "The line settings show %1, but %2 is open at %3: press Apply to switch.")
            .arg(chosen, openName, Comm->lineSettings());
    }
    return {};
}

CrosspointTestPanel* frmRTR::crosspointTestPanel() const {
    return crosspointWindow_ ? crosspointWindow_->findChild<CrosspointTestPanel*>() : nullptr;
}

bool frmRTR::crosspointTestRunning() const {
    const CrosspointTestPanel* test = crosspointTestPanel();
    return test && test->run() && test->run()->running();
}

QString frmRTR::commandRefusal() const {
    if (QString mismatch = portMismatch(); !mismatch.isEmpty()) return mismatch;
    // A frame of the window's own between a take of the test and its check would fail a
    // sound crosspoint, and leave the router other than the test puts it back to.
    if (crosspointTestRunning()) {
        return QStringLiteral(
                   "The crosspoint test is switching the router on %1: stop it first (Ctrl+M).")
            .arg(Comm->portName());
    }
    return {};
}

QString frmRTR::openPortDescription() const {
    return Comm->portWithSettings();
}

// Problems take precedence: the notice that the port is closed appears just when neither the
// settings nor the port list has anything to report. With both, they are joined into one message,
// because a second showNotice would replace the first.
void frmRTR::showStartNotice(const QString& settingsNotice) {
    QStringList notices;
    if (!settingsNotice.isEmpty()) notices << settingsNotice;
    if (!portList_->problems().isEmpty()) notices << portList_->problems();
    if (notices.isEmpty()) {
        showPortClosedNotice();
    } else {
        showNotice(notices.join(QLatin1Char(' ')));
    }
}

void frmRTR::showLineSettings(const QString& settings) {
    // Read as the port opens them, so "+9600" or "09600" shows as the 9600 that Apply opens.
    const std::optional<LineSettings> line = ParseLineSettings(settings, nullptr);
    // Text that does not parse changes nothing. Each list is then set on its own, so a valid value
    // that one list does not offer leaves that list as it was while the others follow.
    if (!line) return;
    SelectChoice(cmbRate, BaudRateChoices(), line->baudRate);
    SelectChoice(cmbParity, ParityChoices(), line->parity);
    SelectChoice(cmbSize, ByteSizeChoices(), line->dataBits);
    SelectChoice(cmbStop, StopBitChoices(), line->stopBits);
}

void frmRTR::showWaitingCount() {
    // Cleared here rather than in the timer, so that every showing of the count, from a tick, Get
    // or Clear too, counts as up to date.
    waitingStale_ = false;
    const qsizetype waiting = Comm->pendingInputCount();
    lblWaiting->setVisible(waiting > 0);
    lblWaiting->setText(waiting == 1 ? QStringLiteral("1 byte waiting for Get")
                                     : QStringLiteral("%1 bytes waiting for Get").arg(waiting));
}

// Puts in the values that need the finished controls and the port list: the ports, the grid
// headings and the first selections. Saved choices have to be restored after it, as it would
// overwrite them.
void frmRTR::startUp() {
    // The window is designed wider; start-up narrows it to what the operator sees.
    resize(twips_.px(kOuterWidthTwips), height());

    portList_->addFixedEntry(kSimulatedRouterEntry,
                             QStringLiteral("A router in this program, on a pseudo-terminal"));
    portList_->refresh();  // the system's ports, read once at start
    // The closed list is narrow; its entries show whole when it opens.
    cmbPort->view()->setMinimumWidth(
        cmbPort->fontMetrics().horizontalAdvance(kSimulatedRouterEntry) + twips_.px(300));

    const QStringList headings = {"Levels", "Source Label", "Physical Input", "Locked"};
    for (int column = 0; column < 4; ++column) Grid->setTextMatrix(0, column, headings[column]);
    for (int row = 1; row <= 8; ++row) Grid->setTextMatrix(row, 0, QString::number(row));
    constexpr int kColumnWidths[] = {500, 1200, 1200, 1000};
    // The columns take 500 + 1200 + 1200 + 1000 = 3900 of the grid's 4215 twips, which leaves 315,
    // or 21 pixels at 96 dots per inch.
    for (int column = 0; column < 4; ++column) {
        Grid->setColumnWidth(column, twips_.px(kColumnWidths[column]));
    }
    Grid->setRowHeightPx(twips_.px(kGridRowHeightTwips));

    cmbPort->setCurrentIndex(0);
    // These numbers are positions in the choice tables that filled the lists, so adding or
    // reordering a choice there changes the settings the window starts with.
    cmbRate->setCurrentIndex(5);
    cmbSize->setCurrentIndex(2);
    cmbParity->setCurrentIndex(0);
    cmbStop->setCurrentIndex(0);

    // One list of the numbers 1 to kHighestNumber serves both boxes, made in one go rather
    // than item by item.
    QStringList numbers;
    numbers.reserve(kHighestNumber);
    for (int n = 1; n <= kHighestNumber; ++n) numbers << QString::fromStdString(FourDigitForm(n));
    // The window owns the model and both boxes look at it, yet each box keeps its own current
    // entry, so choosing a source does not move the destination.
    auto* numberList = new QStringListModel(numbers, this);
    cmbSRC->setModel(numberList);
    cmbDES->setModel(numberList);
    cmbSRC->setCurrentIndex(0);
    cmbDES->setCurrentIndex(0);
}

void frmRTR::closeEvent(QCloseEvent* event) {
    // Closing mid-test would leave a live router switched to the test's sources: the test
    // stops and puts them back first, and the window closes once they are back. Closed again
    // meanwhile (a router that no longer answers), the restore is left as it stands.
    if (crosspointTestRunning()) {
        CrosspointTestPanel* test = crosspointTestPanel();
        if (!closingAfterTest_) {
            closingAfterTest_ = true;  // the test's end closes the window (crosspointWindow())
            if (!test->run()->stopping()) test->stop();
            showNotice(
                QStringLiteral("The crosspoint test puts the sources back before the "
                               "window closes; close it again to leave them as they "
                               "are."));
            event->ignore();
            return;
        }
        // Stop pressed again while the sources go back leaves the restore.
        closingAfterTest_ = false;
        if (!test->run()->stopping()) test->stop();
        test->stop();
    }
    // Those kept open and not shown yet (closed at once after the start) are open too.
    companionsAtClose_ = CompanionsOpen{
        keptOpen_.lineLog || (lineLogWindow_ && lineLogWindow_->isVisible()),
        keptOpen_.tap || (tapWindow_ && tapWindow_->isVisible()),
        keptOpen_.crosspoints || (crosspointWindow_ && crosspointWindow_->isVisible())};
    QMainWindow::closeEvent(event);
}

// Replaces the way a check box answers the mouse for the protocol boxes: a release selects that
// protocol and unchecks the rest. A disabled box, and every other event, goes on to the normal
// handling.
bool frmRTR::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int k = 1; k <= kProtocolCount; ++k) {
            if (watched == chkPro[k] && chkPro[k]->isEnabled()) {
                // The press has already drawn the box as held down, and since the release is
                // swallowed here, the box would stay that way.
                chkPro[k]->setDown(false);
                selectProtocol(k);
                return true;  // the box must not toggle itself off again
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmRTR::selectProtocol(int index) {
    for (int i = 1; i <= kProtocolCount; ++i) chkPro[i]->setChecked(i == index);
    followProtocolOnSimulatedRouter(protocolId());
    if (crosspointWindow_) crosspointWindow_->setLineState(protocolId(), Comm->isOpen());
    if (tapWindow_) tapWindow_->checkedProtocolChanged();
}

ProtocolId frmRTR::protocolId() const {
    // The lowest numbered checked box decides; with none checked the answer is None, which
    // runCommand turns into a notice.
    for (int i = 1; i <= kProtocolCount; ++i) {
        if (chkPro[i]->checkState() == Qt::Checked) return ProtocolOfBox(i);
    }
    return ProtocolId::None;
}

int frmRTR::matrixNumber() const {
    int number = 0;
    // The highest checked box wins, as later ones overwrite earlier ones: boxes 0 and 2 together
    // give 2. No box checked gives 0, the same as box 0 alone.
    for (int i = 0; i <= 2; ++i) {
        if (chkMatrix[i]->checkState() == Qt::Checked) number = i;
    }
    return number;
}

CommandRecord frmRTR::buildRecord(Operation op) const {
    std::array<bool, CommandRecord::kLevelCount> levels{};
    // The boxes count from 1 and the array from 0, so level 1 goes into levels[0] and level 8 into
    // levels[7].
    for (int i = 1; i <= 8; ++i) levels[i - 1] = chkLevel[i]->checkState() == Qt::Checked;
    return CommandRecord::Build(op, levels, cmbSRC->currentText().toStdString(),
                                cmbDES->currentText().toStdString(), LabelBytes(txtSRC->text()),
                                LabelBytes(txtDES->text()));
}

void frmRTR::runCommand(Operation op, const QString& commandName) {
    const ProtocolId protocol = protocolId();  // read once: the boxes are walked each time
    followProtocolOnSimulatedRouter(protocol);
    if (const QString refusal = commandRefusal(); !refusal.isEmpty()) {
        showNotice(QStringLiteral("%1 not sent. %2").arg(commandName, refusal));
        return;
    }
    if (protocol == ProtocolId::None) {
        showNotice(QStringLiteral("%1 not sent. No protocol box is checked.").arg(commandName));
        return;
    }
    const FrameOutcome outcome =
        BuildFrame(protocol, op, buildRecord(op), CommandContext{matrixNumber()});
    if (outcome.fault != FrameFault::None) {
        // The same words as the companion's: "Lock not sent. BTS has no Lock frame."
        const std::string reason = NoFrameReason(FindProtocol(protocol), op, outcome);
        showNotice(
            QStringLiteral("%1 not sent. %2.").arg(commandName, QString::fromStdString(reason)));
        return;
    }
    sendFrame(outcome.frame, commandName, protocol);
}

void frmRTR::sendFrame(const ByteString& frame, const QString& commandName, ProtocolId protocol) {
    try {
        Comm->sendText(frame, commandName, protocol);
    } catch (const SerialError& error) {
        reportNotSent(commandName, error);
        return;
    }
    // Reached just when sendText did not throw, so after a failed send the panel still shows the
    // last frame that went out.
    transmitPanel_->show(frame);
    // Success removes the previous notice. Whatever must outlive a Take has to arrive after this
    // line, which is why the Line Log's notices are connected as queued.
    statusBar()->clearMessage();
}

// Returns whether Auto Take was on, so that callers mention it just when something was really
// stopped.
bool frmRTR::stopAutoTake() {
    if (!chkAuto->isChecked()) return false;
    chkAuto->setChecked(false);
    return true;
}

void frmRTR::timeAutoTick() {
    if (!chkAuto->isChecked()) return;
    // A closed port stops Auto Take for good: once the line is back, stepping on from a source
    // the operator never chose would switch a live router unasked.
    if (!Comm->isOpen()) {
        stopAutoTake();
        const QString name = Comm->portName();
        showNotice(QStringLiteral("Auto Take stopped: %1 is not open. Press Apply to open it, "
                                  "then check Auto Take to start it again.")
                       .arg(name.isEmpty() ? QStringLiteral("the port") : name));
        return;
    }
    // Stepping on would switch a router other than the one the Comm Port box shows.
    if (const QString refusal = commandRefusal(); !refusal.isEmpty()) {
        stopAutoTake();
        showNotice(QStringLiteral("Auto Take stopped. %1 Check Auto Take to start it again.")
                       .arg(refusal));
        return;
    }
    const int index = cmbSRC->currentIndex();
    // After source 65 the cycle starts again at source 1; the last source wraps too.
    const bool wrap = index == kAutoTakeWrapIndex || index + 1 >= cmbSRC->count();
    cmbSRC->setCurrentIndex(wrap ? 0 : index + 1);
    runCommand(Operation::Take, QStringLiteral("Auto Take"));
}

bool frmRTR::simulatedRouterSelected() const {
    // The fixed entry's key is its own text, so kSimulatedRouterEntry serves both to recognise the
    // entry here and to find it in openSimulatedRouter.
    return cmbPort->currentData(kPortKeyRole).toString() == kSimulatedRouterEntry;
}

QString frmRTR::simulatedRouterDevice() {
    if (!simulatedLine_) {
        simulatedLine_ = OpenPseudoTerminalLine();
        simulatedRouter_ = std::make_unique<SimulatedRouter>(protocolId());
        simulatedRouter_->setFaults(simulatedFaults_);
        simulatedRouter_->setAnswerDelay(simulatedAnswerDelayMs_);
        // The crosspoint view shows the router's own state at each destination it hears of,
        // whoever sent the frame.
        simulatedRouter_->setReport([this](const ReadFrame& frame, const RouterReply&) {
            const SimulatedRouter& router = *simulatedRouter_;
            const int destination =
                frame.destination.value_or(router.protocolId() == ProtocolId::VideoQuip ? 1 : 0);
            if (destination > 0) {
                crosspoints_->followModel(router.model(), destination, WallClockMicroseconds());
            }
        });
        simulatedRouter_->attach(*simulatedLine_);
        portList_->setFixedEntryTip(kSimulatedRouterEntry, simulatedLine_->devicePath());
    }
    followProtocolOnSimulatedRouter(protocolId());
    return simulatedLine_->devicePath();
}

void frmRTR::setSimulatedRouterFaults(const RouterFaults& faults, int answerDelayMs) {
    simulatedFaults_ = faults;
    simulatedAnswerDelayMs_ = answerDelayMs;
    if (simulatedRouter_) {
        simulatedRouter_->setFaults(faults);
        simulatedRouter_->setAnswerDelay(answerDelayMs);
    }
    emit simulatedRouterSettingsChanged();
}

void frmRTR::followProtocolOnSimulatedRouter(ProtocolId protocol) {
    // The router under test keeps the protocol it is tested in; it follows once the test ends.
    if (crosspointTestRunning()) return;
    if (simulatedRouter_ && simulatedRouter_->protocolId() != protocol) {
        simulatedRouter_->setProtocol(protocol);
        // A router of a fresh protocol has taken nothing yet.
        crosspoints_->followModel(simulatedRouter_->model(), WallClockMicroseconds());
    }
}

void frmRTR::openSimulatedRouter() {
    cmbPort->setCurrentIndex(cmbPort->findData(kSimulatedRouterEntry, kPortKeyRole));
    applyPortSettings();
    timePortTick();
}

void frmRTR::applyPortSettings() {
    // Closed under it, the test would leave the sources it took with none put back; opened on
    // another port, it would go on switching a router nobody agreed to.
    if (crosspointTestRunning()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                        QStringLiteral("%1 stays open: the crosspoint test is switching the "
                                       "router on it. Stop the test in the crosspoint view "
                                       "(Ctrl+M) first, then press Apply.")
                            .arg(Comm->capitalizedPortName()),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // Apply while a network port is still connecting cancels that: nothing was sent.
    if (Comm->isOpening()) {
        const QString name = Comm->portName();
        Comm->setIsOpen(false);
        opening_ = {};
        showNotice(QStringLiteral("Stopped connecting to %1: nothing was sent. Press Apply to "
                                  "open the port Comm Port shows.")
                       .arg(name));
        timePortTick();
        return;
    }
    // Apply closes the port before it opens it again; Auto Take does not carry over.
    opening_ = {};
    opening_.autoTakeStopped = stopAutoTake();
    try {
        if (Comm->isOpen()) Comm->setIsOpen(false);
        appliedPortKey_.clear();
        appliedSettings_.clear();
        opening_.settings = chosenLineSettings();
        opening_.portKey = cmbPort->currentData(kPortKeyRole).toString();
        Comm->setOptionA(false);
        Comm->setOptionB(true);
        if (simulatedRouterSelected()) {
            Comm->setDevice(simulatedRouterDevice());
        } else {
            portList_->select(*Comm);
        }
        Comm->setLineSettings(opening_.settings);
        if (const QString holder = tapSideHolding(Comm->device()); !holder.isEmpty()) {
            // The port would refuse as "in use by another program": the program is this one.
            throw SerialError(SerialFault::InUse,
                              QStringLiteral("%1 cannot be opened: the Tap window's %2 side has "
                                             "it open. Press Stop in the Tap window (Ctrl+T), "
                                             "or choose another port, then press Apply again.")
                                  .arg(Comm->portName(), holder));
        }
        opening_.started = true;
        Comm->startOpening();
    } catch (const SerialError& error) {
        reportOpenFailure(error);
        return;
    }
    if (Comm->isOpening()) {
        // A device server answers from the event loop: the window stays live meanwhile, and
        // the commands wait for the outcome.
        showNotice(connectingText());
        timePortTick();
        return;
    }
    portOpened();
}

void frmRTR::portOpened() {
    // Called both by the signal and directly from applyPortSettings. The reset of opening_ below
    // makes the second of the two calls harmless, whichever comes first.
    if (!opening_.started) return;
    appliedPortKey_ = opening_.portKey;
    appliedSettings_ = opening_.settings;
    const QString opened = QStringLiteral("Opened %1.").arg(openPortDescription());
    // Both facts go into one message, since the status line holds a single text at a time.
    showNotice(opening_.autoTakeStopped ? opened + QLatin1Char(' ') + AutoTakeStoppedByApply()
                                        : opened);
    opening_ = {};
    timePortTick();
}

void frmRTR::reportOpenFailure(const SerialError& error) {
    // The box names the port; the status line keeps why Auto Take is off once it closes.
    if (opening_.autoTakeStopped) {
        showNotice(AutoTakeStoppedByApply());
    } else {
        statusBar()->clearMessage();  // no "Connecting to …" left behind
    }
    // Everything is settled before the box appears, because exec() runs an event loop of its own:
    // the timers keep ticking and signals keep arriving while the operator reads. The tick below
    // also makes Port Status say Closed behind the box.
    opening_ = {};
    timePortTick();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), error.description(),
                    QMessageBox::Ok, this);
    box.exec();
}

void frmRTR::timePortTick() {
    // With the port closed, timeAutoTick leaves through its first check after the box, so calling
    // it from here cannot send a Take.
    if (!Comm->isOpen() && chkAuto->isChecked()) timeAutoTick();  // stops it and says why
    showPortState();
    showWaitingCount();
}

QString frmRTR::connectingText() const {
    return QStringLiteral("Connecting to %1 (Apply again to cancel).").arg(Comm->portName());
}

void frmRTR::showPortState() {
    const bool open = Comm->isOpen();
    lblPort->setText(open ? QStringLiteral("Open") : QStringLiteral("Closed"));
    lblPort->setToolTip(open ? QStringLiteral("Open: %1").arg(openPortDescription())
                        : Comm->isOpening()
                            ? connectingText()
                            : QStringLiteral("Closed: press Apply to open the port that Comm "
                                             "Port shows."));
    for (QWidget* control : std::initializer_list<QWidget*>{cmdTake, cmdLock, cmdUnlock, cmdQuery,
                                                            cmdGet, cmdClear, cmdDecode, chkAuto}) {
        control->setEnabled(open);
    }
    if (crosspointWindow_) crosspointWindow_->setLineState(protocolId(), open);
}

void frmRTR::getReceived() {
    // Each Get replaces strReceived instead of adding to it, so Decode works on what the last Get
    // returned. The number of dropped bytes is asked for after the fetch, because it belongs to
    // that fetch.
    strReceived = Comm->receivedText();
    receivePanel_->show(strReceived);
    showNewestInReceiveBox();
    showWaitingCount();
    const std::uint64_t dropped = Comm->droppedBeforeFetch();
    if (dropped == 0) return;
    // The C locale writes the counts the same way whatever language the system is set to.
    const QLocale c = QLocale::c();
    showNotice(QStringLiteral("Get shows the newest %1 bytes: %2 older bytes did not fit the "
                              "receive buffer. %3")
                   .arg(c.toString(static_cast<qulonglong>(strReceived.size())),
                        c.toString(static_cast<qulonglong>(dropped)),
                        lineLog_->droppedEntries() == 0
                            ? QStringLiteral("The Line Log (Ctrl+L) has them.")
                            : QStringLiteral("The Line Log (Ctrl+L) keeps the newest.")));
}

// The box holds at most its maximum length: the newest bytes, after a cut mark.
void frmRTR::showNewestInReceiveBox() {
    const auto room = static_cast<std::size_t>(txtRX->maxLength());
    if (strReceived.size() <= room) {
        txtRX->setText(GlyphText(strReceived));
        return;
    }
    // One place goes to the cut mark. QLineEdit allows 32767 characters unless told otherwise, so
    // of 40000 bytes the first 7234 are left out and the newest 32766 follow the mark.
    txtRX->setText(kCutMark + GlyphText(strReceived.substr(strReceived.size() - (room - 1))));
}

// Drops the bytes that Get has not fetched yet and empties the receive panel. strReceived is not
// touched, so Decode still works on the last Get.
void frmRTR::clearReceived() {
    Comm->setPendingInputCount(0);
    receivePanel_->clear();
    showWaitingCount();
}

QString frmRTR::sendTypedBytes(const ByteString& bytes) {
    const QString name = QStringLiteral("Bytes");
    // Bytes typed obey the rule of every command: none go to a router other than the one the
    // Comm Port box shows.
    if (const QString refusal = commandRefusal(); !refusal.isEmpty()) {
        showNotice(QStringLiteral("%1 not sent. %2").arg(name, refusal));
        return statusBar()->currentMessage();
    }
    try {
        Comm->sendText(bytes, QStringLiteral("bytes typed"));
    } catch (const SerialError& error) {
        reportNotSent(name, error);
        return statusBar()->currentMessage();
    }
    statusBar()->clearMessage();
    return {};
}

void frmRTR::sendAck() {
    if (const QString refusal = commandRefusal(); !refusal.isEmpty()) {
        showNotice(QStringLiteral("Ack not sent. %1").arg(refusal));
        return;
    }
    try {
        Comm->sendText(ByteString(kDleAck), QStringLiteral("Ack"));
    } catch (const SerialError& error) {
        reportNotSent(QStringLiteral("Ack"), error);
        return;
    }
    statusBar()->clearMessage();  // no "not sent" of an earlier press left standing
}

// Works in two stages: DecodeResponse turns the bytes of the last Get into a status record by the
// rules of the checked protocol, and ReadStatusRecord splits that into grid rows. The protocol is
// the one checked now, which need not be the one checked when the bytes arrived.
void frmRTR::decodeResponse() {
    const ProtocolInfo* protocol = FindProtocol(protocolId());
    const std::string status = DecodeResponse(protocolId(), strReceived);
    const std::vector<StatusRow> rows = ReadStatusRecord(status);
    // Nothing to show leaves the grid as it was and gives the reason instead. NoDecoderReason
    // takes the pointer itself, so this branch also serves when no protocol box is checked.
    if (rows.empty()) {
        showNotice(QStringLiteral("Nothing decoded. %1.")
                       .arg(QString::fromStdString(NoDecoderReason(protocol))));
        return;
    }
    // Each row names its own place in the grid, and just those rows are written: a level that the
    // answer does not mention keeps the text of an earlier Decode.
    for (const StatusRow& row : rows) {
        Grid->setTextMatrix(row.gridRow, 1, QString::fromLatin1(row.source));
        Grid->setTextMatrix(row.gridRow, 2, QString::fromLatin1(row.label));
        Grid->setTextMatrix(row.gridRow, 3, QString());
    }
    // Say whose answer this was, and warn where the grid may not be what the router meant.
    const QString destination = QString::fromLatin1(StatusDestination(status));
    // A comparison of text, so the record has to write the destination in the same form as the
    // entries of cmbDES, which come from FourDigitForm. Otherwise a matching number would be
    // announced as another destination.
    QString notice = destination == cmbDES->currentText()
                         ? QStringLiteral("Decoded the answer for destination %1.").arg(destination)
                         : QStringLiteral(
                               "Decoded an answer for destination %1, not for the "
                               "selected %2.")
                               .arg(destination, cmbDES->currentText());
    // The pointer is followed without a test here. That relies on the early return above:
    // DecodeResponse must yield no rows when no protocol is checked.
    const std::string shortBy = ShortAnswerReason(*protocol, strReceived.size());
    if (!shortBy.empty()) {
        QString reason = QString::fromStdString(shortBy);
        // The reason is worded for the middle of a sentence but starts one here. The test for an
        // empty string above makes the access to its first character valid.
        reason[0] = reason[0].toUpper();
        notice += QStringLiteral(" %1.").arg(reason);
    }
    showNotice(notice);
}

void frmRTR::reportNotSent(const QString& commandName, const SerialError& error) {
    QString text = QStringLiteral("%1 not sent. %2").arg(commandName, error.description());
    // Asked after the failure, so the hint also appears when the failed send itself closed the
    // port.
    if (!Comm->isOpen()) text += QStringLiteral(" Press Apply to open it.");
    showNotice(text);
}

void frmRTR::showNotice(const QString& text) {
    // Shown without a time limit: the message stays until another replaces it or a successful send
    // clears it.
    statusBar()->showMessage(text);
}

}  // namespace kvl
