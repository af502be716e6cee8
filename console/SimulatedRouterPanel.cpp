/*
 * Shows the faults and answer delay of the window's simulated router in a form and hands edits
 * back to it at once. Edits go through apply(), which reads all the boxes and sets the router;
 * changes made elsewhere come back through the window's signal to showRouterSettings(), which
 * fills the boxes. applying_ and blocked signals keep these two paths from setting each other off.
 * The summary line is written from the router's own settings after either one.
 */
#include "SimulatedRouterPanel.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>
#include <utility>

#include "SimulatedLine.h"
#include "frmRTR.h"

namespace kvl {

namespace {

// The box is made without a parent; it becomes the panel's child, and is deleted with it, once its
// form joins the panel's layout.
QSpinBox* NumberBox(const QString& name, int highest, const QString& suffix, const QString& tip) {
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, highest);
    box->setSuffix(suffix);
    box->setToolTip(tip);
    // A value typed digit by digit is taken once, not as 1, then 15, then 150.
    box->setKeyboardTracking(false);
    box->setAccelerated(true);
    return box;
}

// The crosspoint faults of the line: stuck and wrong, as the companion's --fault writes them.
QString CrosspointFaultsText(RouterFaults faults) {
    // The argument is a copy, so the router's faults are untouched. The two shares are cleared
    // because they have their own boxes and apply() refuses them in this text: written here, they
    // would be rejected at the next edit.
    faults.dropPercent = 0;
    faults.nakPercent = 0;
    return QString::fromStdString(faults.text());
}

}  // namespace

SimulatedRouterPanel::SimulatedRouterPanel(frmRTR& window, QWidget* parent)
    : QWidget(parent), window_(window) {
    setObjectName(QStringLiteral("SimulatedRouterPanel"));
    setWindowTitle(QStringLiteral("Simulated router"));
    setToolTip(
        QStringLiteral("Faults of the window's own simulated router (the \"Simulated "
                       "router\" entry of Comm Port), for a crosspoint test to find. "
                       "They change the router at once and are not saved."));

    crosspointFaults_ = new QLineEdit;
    crosspointFaults_->setObjectName(QStringLiteral("crosspointFaults"));
    crosspointFaults_->setPlaceholderText(QStringLiteral("stuck=12:2 wrong=40:1:7"));
    // Room for two faults in view, not a scrolled sliver of one.
    crosspointFaults_->setMinimumWidth(crosspointFaults_->fontMetrics().horizontalAdvance(
        crosspointFaults_->placeholderText() + QStringLiteral("  ")));
    crosspointFaults_->setToolTip(QStringLiteral(
        "Crosspoint faults, set apart by blanks; Enter takes them.\nstuck=DEST:LEVEL: the "
        "crosspoint ignores takes and keeps its source.\nwrong=DEST:LEVEL:SOURCE: the Pesa "
        "status answer reports SOURCE there."));
    dropPercent_ = NumberBox(QStringLiteral("dropPercent"), 100, QStringLiteral(" %"),
                             QStringLiteral("The share of frames the router never hears, at "
                                            "random: not acted on, not answered."));
    nakPercent_ = NumberBox(QStringLiteral("nakPercent"), 100, QStringLiteral(" %"),
                            QStringLiteral("Pro-Bell: the share of good frames answered DLE NAK "
                                           "and not acted on, at random. Other protocols have "
                                           "no NAK."));
    delayMs_ = NumberBox(QStringLiteral("answerDelay"), SimulatedRouter::kLongestAnswerDelayMs,
                         QStringLiteral(" ms"),
                         QStringLiteral("Each answer goes out this long after its frame; the "
                                        "crosspoints switch at once."));
    delayMs_->setSingleStep(50);
    // A spin box holds an int, so the largest int is the highest seed that can be typed.
    seed_ = NumberBox(QStringLiteral("seed"), std::numeric_limits<int>::max(), QString(),
                      QStringLiteral("The seed of the drop and NAK draws: the same seed strikes "
                                     "the same frames. Each change starts the draws again."));

    summary_ = new QLabel;
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Crosspoints:"), crosspointFaults_);
    form->addRow(QStringLiteral("&Drop frames:"), dropPercent_);
    form->addRow(QStringLiteral("&NAK (Pro-Bell):"), nakPercent_);
    form->addRow(QStringLiteral("Answer de&lay:"), delayMs_);
    form->addRow(QStringLiteral("S&eed:"), seed_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(summary_);
    layout->addStretch();

    // editingFinished comes on Enter and also when the box loses focus, so a half-typed fault is
    // not tried at each key.
    connect(crosspointFaults_, &QLineEdit::editingFinished, this, &SimulatedRouterPanel::apply);
    for (QSpinBox* box : {dropPercent_, nakPercent_, delayMs_, seed_}) {
        connect(box, &QSpinBox::valueChanged, this, &SimulatedRouterPanel::apply);
    }
    // Faults set elsewhere (a script, a test) show here too, not only those typed here.
    connect(&window_, &frmRTR::simulatedRouterSettingsChanged, this, [this] {
        if (!applying_) showRouterSettings();
    });
    showRouterSettings();
}

// A visible panel destroyed with focus in the crosspoint box gets editingFinished from QWidget's
// destructor, when it is no longer a SimulatedRouterPanel: the boxes go quiet first.
SimulatedRouterPanel::~SimulatedRouterPanel() {
    for (QWidget* box : std::initializer_list<QWidget*>{crosspointFaults_, dropPercent_,
                                                        nakPercent_, delayMs_, seed_}) {
        box->disconnect(this);
    }
    // Left connected, the window could still call the lambda until the base destructor cuts it,
    // when the panel's own part is already gone.
    disconnect(&window_, nullptr, this, nullptr);
}

QString SimulatedRouterPanel::summary() const {
    return summary_->text();
}

// Builds a whole new set of faults from the boxes and gives it to the router in one call. The
// crosspoint text is taken complete or not at all, while the number boxes apply either way.
void SimulatedRouterPanel::apply() {
    RouterFaults faults;
    QString problem;
    // Commas separate words as well as blanks do, so "stuck=12:2, wrong=40:1:7" is read as two
    // faults.
    static const QRegularExpression blanks(QStringLiteral("[\\s,]+"));
    for (const QString& word : crosspointFaults_->text().split(blanks, Qt::SkipEmptyParts)) {
        problem = QString::fromStdString(AddFault(faults, word.toStdString()));
        // A word can be well formed and still set a share that belongs to a number box. It is
        // refused here, as the box values further down would silently replace it.
        if (problem.isEmpty() && (faults.dropPercent || faults.nakPercent)) {
            problem = word + QStringLiteral(": set drop and NAK in their own boxes");
        }
        // The first problem ends the reading, so the summary names one word and later words are
        // not looked at.
        if (!problem.isEmpty()) break;
    }
    if (!problem.isEmpty()) {
        // The boxes still apply; the crosspoints keep the faults the router has.
        faults.stuck = window_.simulatedRouterFaults().stuck;
        // Both lists go back to what the router has, which also drops good words read before the
        // bad one: if the second word of "stuck=12:2 wrong=40:1:7" were refused, stuck=12:2 would
        // not be taken either.
        faults.wrong = window_.simulatedRouterFaults().wrong;
    }
    // Set after the words are read, so a share that a refused word left in faults does not reach
    // the router.
    faults.dropPercent = dropPercent_->value();
    faults.nakPercent = nakPercent_->value();
    faults.seed = static_cast<std::uint32_t>(seed_->value());
    applying_ = true;
    window_.setSimulatedRouterFaults(faults, delayMs_->value());
    applying_ = false;
    // Has to come before the refusal below: it resets the label's colour and text, and would wipe
    // the message if it ran later.
    showApplied();
    if (!problem.isEmpty()) {
        QPalette palette = summary_->palette();
        palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
        summary_->setPalette(palette);
        const QString kept = FaultsAndDelayText(faults, delayMs_->value());
        // The problem can quote what the operator typed. One arg() call fills both places in a
        // single pass, so a typed "%2" is shown as it stands.
        summary_->setText(QStringLiteral("Not taken: %1. The router goes on with %2.")
                              .arg(problem, kept.isEmpty() ? QStringLiteral("no faults") : kept));
    }
    // Sent after a refusal too, since the number boxes were applied all the same.
    emit applied();
}

void SimulatedRouterPanel::showRouterSettings() {
    const RouterFaults& faults = window_.simulatedRouterFaults();
    const QSignalBlocker quietText(crosspointFaults_);
    crosspointFaults_->setText(CrosspointFaultsText(faults));
    const std::pair<QSpinBox*, int> shown[] = {
        {dropPercent_, faults.dropPercent},
        {nakPercent_, faults.nakPercent},
        {delayMs_, window_.simulatedRouterAnswerDelay()},
        {seed_, static_cast<int>(faults.seed)},
    };
    // Each box is silenced while it is set, because valueChanged would run apply() with the other
    // boxes still old. With the router at drop 10 and NAK 20 and both boxes at 0, setting the
    // first would hand the router drop 10 and NAK 0.
    for (const auto& [box, value] : shown) {
        const QSignalBlocker quiet(box);
        box->setValue(value);
    }
    showApplied();
}

// Describes the settings read back from the window, not the contents of the boxes. The panel's
// palette is put back first, which clears the red of an earlier refusal.
void SimulatedRouterPanel::showApplied() {
    summary_->setPalette(palette());
    QString text =
        FaultsAndDelayText(window_.simulatedRouterFaults(), window_.simulatedRouterAnswerDelay());
    if (text.isEmpty()) {
        summary_->setText(QStringLiteral("No faults: the router answers as a sound router does."));
        return;
    }
    // The empty text has returned above, so there is a first letter to raise.
    text[0] = text[0].toUpper();
    summary_->setText(text + QLatin1Char('.'));
}

}  // namespace kvl
