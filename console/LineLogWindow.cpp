/*
 * Builds the window that shows the line log and runs its tools: copy, clear, save, record,
 * protocol guess and the typed send line. Rows flow from the log through the model and the
 * direction filter to the table, while Save and the protocol guess read the log itself and so
 * ignore the filter. Typed text goes through the parser to the sender callback, and what was sent
 * joins a history that Up and Down walk. Actions report through one state line, rebuilt whole each
 * time. The window's settings pass through a plain State value, so reading and writing them needs
 * no window.
 */
#include "LineLogWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>

#include "Identify.h"
#include "LineCapture.h"
#include "LineLog.h"
#include "LineLogModel.h"
#include "LogTable.h"

namespace kvl {

namespace {

// Reading and writing the settings share this group name; change it and what earlier runs kept is
// no longer found.
const QString kGroup = QStringLiteral("LineLog");

// What a column may widen to when it fits its contents: the hex and text of 32 bytes (what a
// cell shows), a command name with a long protocol caption, a long reading of a frame. The
// operator can make any of them wider, and the tool tips hold the whole.
constexpr int kFitLimitPx[LineLogModel::ColumnCount] = {160, 160, 720, 300, 300, 560};
// A column fits the newest rows of each announcement, no more, so a busy line costs little.
constexpr int kRowsFitted = 64;

// Plain ASCII digits on purpose: QChar::isDigit would also pass the digits of other scripts.
bool IsHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Two digits at most keep the value within 0xFF, so it fits one byte: "a" and "0A" pass, "041" and
// an empty word do not.
bool IsHexByte(const QString& word) {
    return (word.size() == 1 || word.size() == 2) &&
           std::all_of(word.begin(), word.end(), IsHexDigit);
}

// Has no full stop, because it ends messages to which sendTyped adds one.
const QString kTypedHelp =
    QStringLiteral("write hex bytes as 10 02 41, or text with \\xNN for a byte");

}  // namespace

// The first word settles how the whole line is read, with no falling back: "be quiet" is refused
// at "quiet", since "be" is a hex byte. Typed as "\x62e quiet", the same words go out as text,
// because the first word is then no hex byte.
TypedBytes ParseTypedBytes(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Skipping empty parts keeps leading blanks from yielding an empty first word, which would
    // turn a hex line into text.
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    TypedBytes typed;
    if (words.isEmpty()) return typed;
    if (IsHexByte(words.constFirst())) {
        for (const QString& word : words) {
            if (!IsHexByte(word)) {
                // Words before the bad one are already in: "10 02 zz" holds two bytes here.
                // Clearing them keeps the rule that a refused line carries no bytes.
                typed.bytes.clear();
                // Both values go into one arg call, so a typed word holding "%2" is shown as typed
                // and not filled in.
                typed.bad = QStringLiteral("\"%1\" is not a hex byte: %2").arg(word, kTypedHelp);
                return typed;
            }
            typed.bytes.push_back(static_cast<char>(word.toUInt(nullptr, 16)));
        }
        return typed;
    }
    // Walks the text itself, not the words, so blanks count as bytes: "hi  x" with two blanks
    // gives five.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            // Near the end of the text this is shorter than four characters, hence the size checks
            // before it is indexed.
            const QString escape = text.mid(i, 4);
            // A doubled backslash uses up both characters, so what follows is plain text: \\x41
            // gives the four bytes \, x, 4 and 1, not the byte 0x41.
            if (text.mid(i + 1, 1) == QLatin1String("\\")) {
                typed.bytes.push_back('\\');
                ++i;
                continue;
            }
            if (escape.size() == 4 && escape[1] == QLatin1Char('x') && IsHexDigit(escape[2]) &&
                IsHexDigit(escape[3])) {
                typed.bytes.push_back(static_cast<char>(escape.mid(2).toUInt(nullptr, 16)));
                // Three here and one from the loop step over the four characters of \xNN.
                i += 3;
                continue;
            }
            typed.bytes.clear();
            // The message quotes as much as helps: up to four characters for a broken \x, as in
            // "\x4g", else the backslash and the character after it. A lone backslash at the end
            // of the line lands here too.
            const bool hexEscape = escape.size() > 1 && escape[1] == QLatin1Char('x');
            typed.bad = QStringLiteral("\"%1\" is not \\xNN or \\\\: %2")
                            .arg(hexEscape ? escape : text.mid(i, 2), kTypedHelp);
            return typed;
        }
        // Latin-1 code points equal their byte values, so é (U+00E9) goes out as 0xE9, while €
        // (U+20AC) has no single byte and refuses the line.
        if (c.unicode() > 0xFF) {
            typed.bytes.clear();
            // A character outside Latin-1 is one byte nowhere: its surrogate pair stays whole.
            const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            typed.bad =
                QStringLiteral("\"%1\" is not a byte: %2").arg(text.mid(i, length), kTypedHelp);
            return typed;
        }
        typed.bytes.push_back(static_cast<char>(c.unicode()));
    }
    return typed;
}

// Feeds the received entries, oldest first, to one scorer per device, then adds the scorers up and
// words the combined ranking. It works from the entries the log still holds, so dropped ones do
// not count.
QString WhichProtocol(const LineLog& log) {
    // Each device's received bytes are one stream: a frame never runs from one into another.
    std::map<int, std::unique_ptr<ProtocolScorer>> scorers;
    std::size_t bytes = 0;
    for (const LineEntry& entry : log.entries()) {
        if (entry.direction != LineDirection::Received) continue;
        auto& scorer = scorers[entry.device];
        // The map lookup has just made an empty slot for a device not met before; it gets its
        // scorer here.
        if (!scorer) scorer = std::make_unique<ProtocolScorer>();
        scorer->feed(entry.bytes);
        bytes += entry.bytes.size();
    }
    // Answers before any scoring, so an empty log reads differently from bytes that no protocol
    // fits.
    if (bytes == 0) return QStringLiteral("Which protocol: nothing has been received yet.");
    ProtocolScorer total;
    for (auto& [device, scorer] : scorers) {
        // The stream has no more bytes to come, and finish() has to run before its result is added
        // to the total.
        scorer->finish();
        total.add(*scorer);
    }
    const std::vector<ProtocolScore> ranking = total.ranking();
    // Caption and tool tip are read by data and size, so they need no terminating null. The id
    // must be one that FindProtocol knows, as the result is used directly.
    auto caption = [](ProtocolId id) {
        const ProtocolInfo* info = FindProtocol(id);
        return QString::fromLatin1(info->caption.data(),
                                   static_cast<qsizetype>(info->caption.size())) +
               (info->toolTip.empty()
                    ? QString()
                    : QStringLiteral(" (%1)").arg(QString::fromLatin1(
                          info->toolTip.data(), static_cast<qsizetype>(info->toolTip.size()))));
    };
    // A ranking may have a first place without a winner; Identified decides whether the leader is
    // good enough to name.
    if (ranking.empty() || !Identified(ranking.front())) {
        return QStringLiteral("Which protocol: none reads the %1 received bytes cleanly.")
            .arg(bytes);
    }
    const ProtocolScore& best = ranking.front();
    // The share is a fraction, shown as a percentage with one decimal: 0.987 becomes 98.7.
    QString text = QStringLiteral(
                       "Which protocol: %1 reads %2 % of the %3 received bytes cleanly "
                       "(%4 frames, %5 damaged)")
                       .arg(caption(best.id))
                       .arg(best.share() * 100, 0, 'f', 1)
                       .arg(bytes)
                       .arg(best.frames)
                       .arg(best.damaged);
    for (ProtocolId twin : best.twins) {
        text += QStringLiteral("; %1 reads them alike").arg(caption(twin));
    }
    // The runner-up that is not a twin, for a sense of how clear the answer is.
    for (const ProtocolScore& other : ranking) {
        // Twins were named above, so they say nothing about how clear the lead is. If everything
        // else in the ranking is a twin, no runner-up is named.
        if (other.id == best.id ||
            std::find(best.twins.begin(), best.twins.end(), other.id) != best.twins.end()) {
            continue;
        }
        text += QStringLiteral("; next %1, %2 %")
                    .arg(caption(other.id))
                    .arg(other.share() * 100, 0, 'f', 1);
        break;
    }
    return text + QLatin1Char('.');
}

// Keeps a reference to the log, which must outlive the window. The model comes before the filter
// that reads it, and the view's table before the column widths and the final fit.
LineLogWindow::LineLogWindow(LineLog& log, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log) {
    setObjectName(QStringLiteral("LineLogWindow"));
    setWindowTitle(QStringLiteral("Line Log"));
    model_ = new LineLogModel(log_, this);
    filter_ = new LineDirectionFilter(this);
    filter_->setSourceModel(model_);
    recorder_ = new LineRecorder(log_, this);

    cmbShown_ = new QComboBox(this);
    cmbShown_->setObjectName(QStringLiteral("cmbShown"));
    // The order must match LineDirectionFilter::Shown, because the index is cast straight to it: 0
    // is Both, 1 SentOnly, 2 ReceivedOnly. The filter starts at Both, like the box.
    cmbShown_->addItems({QStringLiteral("Sent and received"), QStringLiteral("Sent only"),
                         QStringLiteral("Received only")});
    cmbShown_->setToolTip(QStringLiteral("Which rows to show"));
    connect(cmbShown_, &QComboBox::currentIndexChanged, this, [this](int index) {
        filter_->setShown(static_cast<LineDirectionFilter::Shown>(index));
    });

    auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(tip);
        return b;
    };
    QPushButton* cmdCopy = button("cmdCopy", QStringLiteral("Copy"),
                                  QStringLiteral("Copy the selected rows as text (Ctrl+C)"));
    QPushButton* cmdClear = button("cmdClearLog", QStringLiteral("Clear"),
                                   QStringLiteral("Empty the log; a recording goes on"));
    QPushButton* cmdSave =
        button("cmdSave", QStringLiteral("Save\u2026"),
               QStringLiteral("Save the whole log: .pcapng for Wireshark, any other name as text"));
    cmdRecord_ = button("cmdRecord", QStringLiteral("Record\u2026"),
                        QStringLiteral("Append every entry to a file as it happens: .pcapng for "
                                       "Wireshark, any other name as text"));
    cmdRecord_->setCheckable(true);
    QPushButton* cmdWhich =
        button("cmdWhichProtocol", QStringLiteral("Which protocol?"),
               QStringLiteral("Read the received bytes with every protocol's frame reader and "
                              "name the one that reads the most of them cleanly"));
    connect(cmdWhich, &QPushButton::clicked, this, [this] { showState(WhichProtocol(log_)); });
    connect(cmdCopy, &QPushButton::clicked, this, &LineLogWindow::copySelection);
    connect(cmdClear, &QPushButton::clicked, this, [this] {
        log_.clear();
        showState();
    });
    connect(cmdSave, &QPushButton::clicked, this, &LineLogWindow::chooseSaveFile);
    // clicked comes from the operator's click and not from setChecked, so the code can correct the
    // button without starting or stopping a recording.
    connect(cmdRecord_, &QPushButton::clicked, this, &LineLogWindow::toggleRecording);

    txtBytes_ = new QLineEdit(this);
    txtBytes_->setObjectName(QStringLiteral("txtSendBytes"));
    txtBytes_->setPlaceholderText(QStringLiteral("10 02 41, or text with \\x0D for a byte"));
    txtBytes_->setToolTip(QStringLiteral(
        "Enter sends these bytes to the open port: hex bytes set apart by "
        "blanks (10 02 41) when the first word is one, else text, with \\xNN for "
        "any byte and \\\\ for a backslash. Up and Down go through the lines sent."));
    // Up and Down are caught before the line edit sees them; see eventFilter.
    txtBytes_->installEventFilter(this);
    connect(txtBytes_, &QLineEdit::returnPressed, this, &LineLogWindow::sendTyped);
    auto* lblBytes = new QLabel(QStringLiteral("Send bytes"), this);
    lblBytes->setBuddy(txtBytes_);

    lblState_ = new QLabel(this);
    lblState_->setObjectName(QStringLiteral("lblLogState"));
    // Paths and typed text appear here, and plain text keeps a "<" in them from being taken for
    // markup.
    lblState_->setTextFormat(Qt::PlainText);
    lblState_->setWordWrap(true);

    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("tblLineLog"));
    view_->setTabKeyNavigation(false);  // Tab leaves the rows; the arrows walk them
    // The limits are indexed by column, so kFitLimitPx must keep the order of
    // LineLogModel::Column.
    table_ = new LogTable(view_, filter_,
                          std::vector<int>(std::begin(kFitLimitPx), std::end(kFitLimitPx)),
                          kRowsFitted, this);
    connect(table_, &LogTable::copyAsked, this, &LineLogWindow::copySelection);
    // Time and direction get the width of a typical text in the view's own font, plus room for the
    // cell's margins.
    const QFontMetrics metrics(view_->font());
    table_->setColumnWidth(LineLogModel::Time,
                           metrics.horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    table_->setColumnWidth(LineLogModel::Direction,
                           metrics.horizontalAdvance(QStringLiteral("\u2190 received")) + 24);
    table_->setColumnWidth(LineLogModel::Hex, 280);
    table_->setColumnWidth(LineLogModel::Glyphs, 120);
    table_->setColumnWidth(LineLogModel::Frame, 150);
    table_->setColumnWidth(LineLogModel::Meaning, 240);
    // A full log drops an entry for each new one: the notice of what was dropped follows the
    // rows, ten times a second at most, rather than every entry.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
        // Compares for any difference, not for growth, as the count starts again when the log is
        // cleared. showState stores the new count, so an unchanged one leaves the line and its
        // message alone.
        if (log_.droppedEntries() != droppedShown_) showState();
    });
    connect(recorder_, &LineRecorder::failed, this, [this](const QString& description) {
        // The recording ended by itself, so the button has to be released here; no click did it.
        cmdRecord_->setChecked(false);
        showState(description);
        emit notice(description);
    });

    auto* tools = new QHBoxLayout;
    tools->addWidget(cmbShown_);
    tools->addWidget(cmdCopy);
    tools->addWidget(cmdClear);
    tools->addWidget(cmdWhich);
    tools->addStretch(1);
    tools->addWidget(cmdSave);
    tools->addWidget(cmdRecord_);
    // Tab as the window stands: the buttons left to right, the rows, the Send bytes line.
    const std::initializer_list<QWidget*> order = {cmbShown_, cmdCopy,    cmdClear, cmdWhich,
                                                   cmdSave,   cmdRecord_, view_,    txtBytes_};
    // Links neighbours pairwise in sequence, seven calls for the eight widgets, each call carrying
    // on from the last.
    for (auto it = order.begin(); it + 1 != order.end(); ++it) setTabOrder(*it, *(it + 1));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(view_, 1);
    auto* typing = new QHBoxLayout;
    typing->addWidget(lblBytes);
    typing->addWidget(txtBytes_, 1);
    layout->addLayout(typing);
    layout->addWidget(lblState_);
    resize(1040, 420);
    showState();
    // Rows logged before the window was made fit too.
    table_->fitAll();
}

// placed_ tells whether the window has a place already; applyState sets it when a kept geometry is
// restored.
void LineLogWindow::showBeside(const QWidget& main) {
    ShowBeside(*this, main, placed_);
}

LineLogWindow::~LineLogWindow() = default;

// Whatever is refused stays on the line for correction; the line is cleared and joins the history
// only after the sender reports success with an empty text.
void LineLogWindow::sendTyped() {
    const QString text = txtBytes_->text();
    const TypedBytes typed = ParseTypedBytes(text);
    // Tested before the empty check, since a refused line has no bytes either and would pass for a
    // blank one.
    if (!typed.bad.isEmpty()) {
        showState(QStringLiteral("Bytes not sent: %1.").arg(typed.bad));
        return;
    }
    if (typed.bytes.empty()) {
        showState(QStringLiteral("Nothing to send: %1.").arg(kTypedHelp));
        return;
    }
    const QString why =
        sendBytes_ ? sendBytes_(typed.bytes) : QStringLiteral("Bytes not sent. No port is open.");
    if (!why.isEmpty()) {
        showState(why);  // the line keeps the bytes, to send once the port is open
        return;
    }
    // Sending a line again moves it to the newest place instead of keeping it twice: with A, B, C
    // kept, sending A leaves B, C, A.
    typed_.removeAll(text);
    typed_ << text;
    if (typed_.size() > kTypedKept) typed_.remove(0, typed_.size() - kTypedKept);
    // Set after the trim, so it is one past the newest line and the next Up shows what was just
    // sent.
    typedAt_ = typed_.size();
    draft_.clear();
    txtBytes_->clear();
    showState();
}

// With A and B kept and "x" on the line, Up shows B, then A, and stays at A; Down shows B, then
// "x" again. Edits to a recalled line are lost at the next Up or Down, as only the operator's own
// line is stored.
bool LineLogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtBytes_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Holds the position to one past the last line at most, so the lookup below stays
            // inside the list.
            if (typedAt_ > typed_.size()) typedAt_ = typed_.size();
            if (typedAt_ == typed_.size()) draft_ = txtBytes_->text();
            if (key == Qt::Key_Up && typedAt_ > 0) --typedAt_;
            if (key == Qt::Key_Down && typedAt_ < typed_.size()) ++typedAt_;
            txtBytes_->setText(typedAt_ < typed_.size() ? typed_[typedAt_] : draft_);
            // Consumes the key, so the line edit does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LineLogWindow::copySelection() {
    const QList<int> rows = table_->selectedRows();
    // With nothing selected the clipboard keeps what it had. rowsText counts rows in the model,
    // not in the filtered view.
    if (!rows.isEmpty()) QApplication::clipboard()->setText(model_->rowsText(rows));
}

// One arg call fills both places, so a path that contains "%2" is shown unchanged.
QString NotSavedOverRecording(const QString& path, const QString& recorder) {
    return QStringLiteral(
               "Not saved: %1 is the file %2 is recording to: choose another name, or stop "
               "that recording first.")
        .arg(path, recorder);
}

QString NotRecordedOverRecording(const QString& path, const QString& recorder) {
    return QStringLiteral(
               "Recording did not start: %1 is the file %2 is recording to: choose another "
               "name.")
        .arg(path, recorder);
}

QString LineLogWindow::saveTo(const QString& path) {
    // No window is left out, so a save onto this window's own recording is refused too. Without a
    // guard set, the check is skipped.
    if (const QString recorder = recordingGuard_ ? recordingGuard_(path, nullptr) : QString();
        !recorder.isEmpty()) {
        const QString why = NotSavedOverRecording(path, recorder);
        showState(why);
        return why;
    }
    log_.flush();  // an answer still arriving is part of what the operator saw
    const QString why =
        SaveLineLog(log_, path, [this](const LineEntry& entry) { return model_->meaning(entry); });
    showState(why.isEmpty()
                  ? QStringLiteral("Saved %1 entries to %2.").arg(log_.entries().size()).arg(path)
                  : why);
    return why;
}

QString LineLogWindow::recordTo(const QString& path) {
    // Leaves this window out, unlike saveTo: its own recording is no reason to refuse here.
    if (const QString recorder = recordingGuard_ ? recordingGuard_(path, this) : QString();
        !recorder.isEmpty()) {
        const QString why = NotRecordedOverRecording(path, recorder);
        // The click has already flipped the button; this puts it back to what the recorder is
        // really doing.
        cmdRecord_->setChecked(recorder_->isRecording());
        showState(why);
        return why;
    }
    const QString why = recorder_->start(path);
    cmdRecord_->setChecked(why.isEmpty());
    showState(why);
    return why;
}

void LineLogWindow::stopRecording() {
    // Flushed while the recorder is still running, so an answer still arriving can reach the file
    // before it closes.
    log_.flush();
    recorder_->stop();
    cmdRecord_->setChecked(false);
    showState();
}

bool LineLogWindow::isRecording() const {
    return recorder_->isRecording();
}

QString LineLogWindow::recordingPath() const {
    return recorder_->path();
}

void LineLogWindow::chooseSaveFile() {
    const QString path = AskForCaptureFile(this, QStringLiteral("Save the line log"));
    // An empty path means no file was chosen. The result of saveTo can be ignored, as it has shown
    // it already.
    if (!path.isEmpty()) saveTo(path);
}

void LineLogWindow::toggleRecording(bool on) {
    if (!on) {
        stopRecording();
        return;
    }
    const QString path = AskForCaptureFile(this, QStringLiteral("Record the line to"));
    if (path.isEmpty()) {
        // The click left the button checked though nothing started.
        cmdRecord_->setChecked(false);
        return;
    }
    recordTo(path);
}

// Replaces the whole line: the message first, then the running recording, then the dropped
// entries. Called without a text, it takes the previous message away.
void LineLogWindow::showState(const QString& text) {
    QStringList parts;
    if (!text.isEmpty()) parts << text;
    if (recorder_->isRecording())
        parts << QStringLiteral("Recording to %1.").arg(recorder_->path());
    droppedShown_ = log_.droppedEntries();
    const QString dropped = log_.droppedNotice();
    if (!dropped.isEmpty()) parts << dropped;
    lblState_->setText(parts.join(QLatin1Char(' ')));
    // With nothing to say the label is hidden and its space goes to the rows.
    lblState_->setVisible(!parts.isEmpty());
}

void LineLogWindow::showEvent(QShowEvent* event) {
    open_ = true;
    QWidget::showEvent(event);
    // Shown, the view has its final font and style: the rows it already holds fit again.
    table_->fitAll();
}

void LineLogWindow::closeEvent(QCloseEvent* event) {
    // Closing is what clears this. hide() sends no close event, so a window hidden at exit still
    // counts as open in state().
    open_ = false;
    QWidget::closeEvent(event);
}

LineLogWindow::State LineLogWindow::state() const {
    // Filled by position, so the values must follow the order of State's fields.
    return {saveGeometry(), open_, table_->columns(), table_->sizedColumns(), typed_};
}

// On a first run the defaults give a closed window with no geometry, columns or history, which
// applyState accepts.
LineLogWindow::State LineLogWindow::ReadState(QSettings& settings) {
    settings.beginGroup(kGroup);
    State state{settings.value(QStringLiteral("geometry")).toByteArray(),
                settings.value(QStringLiteral("open"), false).toBool(),
                settings.value(QStringLiteral("columns")).toByteArray(),
                settings.value(QStringLiteral("sizedColumns"), 0).toInt(),
                settings.value(QStringLiteral("typed")).toStringList()};
    settings.endGroup();
    // Drops the oldest lines over the limit: of 53 stored, the first 3 go.
    if (state.typed.size() > kTypedKept) state.typed.remove(0, state.typed.size() - kTypedKept);
    return state;
}

void LineLogWindow::WriteState(QSettings& settings, const State& state) {
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("geometry"), state.geometry);
    settings.setValue(QStringLiteral("open"), state.open);
    settings.setValue(QStringLiteral("columns"), state.columns);
    settings.setValue(QStringLiteral("sizedColumns"), state.sizedColumns);
    settings.setValue(QStringLiteral("typed"), state.typed);
    settings.endGroup();
}

void LineLogWindow::applyState(const State& state) {
    // Trims again, because a State need not come from ReadState.
    typed_ = state.typed.mid(std::max<qsizetype>(0, state.typed.size() - kTypedKept));
    typedAt_ = typed_.size();
    if (!state.geometry.isEmpty() && restoreGeometry(state.geometry)) placed_ = true;
    // Before show(), whose showEvent fits the columns: by then the table must know which ones the
    // operator sized. A State with open false does not hide a window that is already showing.
    table_->restoreColumns(state.columns, state.sizedColumns);
    if (state.open) show();
}

}  // namespace kvl
